#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Adds each PDF file (a regular file by its ".pdf" extension, any letter case) and each web or video
// link; shows at most one toast. Links are added at once; PDFs are copied off the main thread and their
// resources inserted, in the order given, once the copies are done, followed by the toast. Returns the
// number of links added and PDFs taken for copying (a copy that then fails adds nothing). A file whose
// name is not valid UTF-8 is not added, and the toast says which.
int addToLibrary(const QList<QUrl>& urls);
// Refused during Lock; otherwise asks for PDF files and adds them.
void addPDFs();
// One resource from the clipboard's text.
void addFromPasteboard();

// Seam for tests: the file picker of addPDFs (returns the chosen files, empty when cancelled).
void setPDFPickerForTesting(std::function<QList<QUrl>()> picker);
