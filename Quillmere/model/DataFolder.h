#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class ModelContext;
class Resource;
class Snip;

// The data folder ($XDG_DATA_HOME/Quillmere, or QUILLMERE_HOME verbatim when set and not empty), made
// once per process at first use; the environment is not read again.
QString dataFolderURL();
// A folder inside the data folder, created with its parents (errors ignored).
QString makeDataSubfolder(const QString& name);
QString pdfsFolderURL();  // "PDFs", made at first use
QString snipsFolderURL(); // "Snips", made at first use

// A fresh upper-case UUID followed by extension (".pdf", ".png").
QString newDataFileName(const QString& extension);
// A name a record may hold for a file in one of our folders: not empty, no "/", not "." or "..".
bool isBareFileName(const QString& name);
// folder + "/" + name when name is bare; empty otherwise.
QString dataFilePath(const QString& folder, const QString& name);

// A snip file name as notes or a record give it, to be opened: one path component (no "/", "\\", NUL,
// not "." or ".."), naming a regular file that resolves inside "Snips". The resolved path, or nothing.
std::optional<QString> snipFilePath(const QString& fileName);
// Removes the snip file of that name from "Snips" (a link is removed, never what it points to); false
// when the name is not one path component or nothing of that name is there.
bool removeSnipFile(const QString& fileName);

// Copies the PDF into "PDFs" under a new name and returns the name. Only a regular file is read (a named
// pipe, a device or a folder is refused without blocking). On failure returns an empty string, sets
// error and leaves no partial file behind. Safe on any thread.
QString copyPDFIntoLibrary(const QString& sourcePath, QString* error = nullptr);
// Removes the resource's PDF and its snips' images (missing files and errors ignored); never a folder.
void deleteFiles(const Resource* resource);

// Delete the record (a resource with its highlights and snips) from the context, and its files once
// that deletion is saved: until then the store may still bring the record back (a kill, a failed save
// and a quit that gives up the changes), and it must find its files.
void deleteResourceAndFiles(Resource* resource, ModelContext* context);
void deleteSnipAndFile(Snip* snip, ModelContext* context);

// Files in "PDFs" and "Snips" that no record names are left by a process that ended between writing a
// file and saving its record, or between saving a deletion and removing the files.
// The names the records of the context hold, both folders together.
QSet<QString> namedDataFiles(const ModelContext* context);
// Removes the regular files of our own naming ("<UUID>.pdf", "<UUID>.png", and what a write
// interrupted leaves of them) that are not in named and are at least minAgeSeconds old, so a file being
// written now is never touched; links and folders are left alone. Safe on any thread. Returns how many.
int removeOrphanedDataFiles(const QSet<QString>& named, int minAgeSeconds = 60);
