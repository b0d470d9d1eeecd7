#pragma once

#include <QString>

#include <functional>

class CaptureItem;
class Highlight;
class Resource;
class Snip;

// The notes with each anchor token that the resource can link turned into a Markdown link to the
// resource's own location. Tokens in fenced blocks and code spans, and tokens directly followed by "("
// (the text of the learner's own link), stay as typed.
QString linkifyAnchors(const QString& notes, const Resource* resource);

// The base name of the export folder and its Markdown file: one path component without separators,
// reserved or control characters, never "." or "..", at most 80 user-perceived characters and short
// enough that the name with ".md" or a " N" suffix fits a file name.
QString exportFolderName(const QString& title);

// The whole Markdown document of a resource: header lines, notes, highlights, snips and queues.
QString markdownDocument(const Resource* resource);

bool exportSortHighlights(const Highlight* a, const Highlight* b);
bool exportSortSnips(const Snip* a, const Snip* b);
bool exportSortCaptures(const CaptureItem* a, const CaptureItem* b);

// Makes a new folder for the resource in parent (the first free name of "name", "name 2", …), the
// "assets" folder with copies of the snip images when there are snips, and the Markdown file. The
// folder is built under a hidden temporary name and renamed into place when whole. Returns the folder;
// on failure (the folder, "assets", an image copy other than of a missing image, or the document) an
// empty string with the reason in error, and nothing of the export is left behind.
QString writeMarkdownExport(const Resource* resource, const QString& parent, QString* error = nullptr);

// Asks for a parent folder, writes the export there, reports with a toast and reveals the folder
// (not during Lock).
void exportMarkdown(Resource* resource);

// Tests: the folder panel uses Qt's own dialog instead of the desktop's.
void setExportPanelNative(bool native);
// Seam for tests: the folder picker of exportMarkdown (returns the chosen folder, empty when cancelled).
void setExportFolderPickerForTesting(std::function<QString()> picker);
// Seam for tests: called after each step of writeMarkdownExport that changes the disk (the temporary
// folder made, each image copied, the document written), with the temporary folder's name in parent.
void setExportStepHookForTesting(std::function<void(const QString& temporaryName)> hook);
