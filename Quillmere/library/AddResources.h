#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Adds each PDF file (by its ".pdf" extension, any letter case) and each web or video link; returns the
// number of resources made and shows at most one toast.
int addToLibrary(const QList<QUrl>& urls);
// Refused during Lock; otherwise asks for PDF files and adds them.
void addPDFs();
// One resource from the clipboard's text.
void addFromPasteboard();

// Seam for tests: the file picker of addPDFs (returns the chosen files, empty when cancelled).
void setPDFPickerForTesting(std::function<QList<QUrl>()> picker);
