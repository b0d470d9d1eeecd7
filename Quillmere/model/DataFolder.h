#pragma once

#include <QString>

#include <optional>

class Resource;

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

// Copies the PDF into "PDFs" under a new name and returns the name. On failure returns an empty string,
// sets error and leaves no partial file behind.
QString copyPDFIntoLibrary(const QString& sourcePath, QString* error = nullptr);
// Removes the resource's PDF and its snips' images (missing files and errors ignored); never a folder.
void deleteFiles(const Resource* resource);
