#pragma once

#include <QString>

#include <functional>

class Resource;

// Notes with every anchor token that the resource can link turned into a Markdown link.
QString linkifyAnchors(const QString& notes, const Resource* resource);
// A folder name from a title: one path component, no separators or control characters.
QString exportFolderName(const QString& title);
// Writes "<title>/<title>.md" and "<title>/assets/" with the snip images into folder; returns the
// written folder, or empty on failure.
QString writeMarkdownExport(const Resource* resource, const QString& folder);
// Asks for a destination folder, writes the export there, reports with a toast and reveals it.
void exportMarkdown(Resource* resource);
// Seam for tests: the folder picker of exportMarkdown (returns the chosen folder, empty when cancelled).
void setExportFolderPickerForTesting(std::function<QString()> picker);
