#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class Highlight;

// One stored highlight rectangle: a 0-based page index and a rectangle in page space (origin at the
// page's lower-left corner, y up).
struct PDFRectEntry {
    int page = 0;
    QRectF rect;
    friend bool operator==(const PDFRectEntry&, const PDFRectEntry&) = default;
};

// Compact JSON: [[page,x,y,width,height],...]. A value that JSON cannot hold (not finite) makes the whole
// encoding fail: the result is then the empty string.
QString encodePDFRects(const QList<PDFRectEntry>& entries);

// The stored text as lists of numbers. Empty text, invalid JSON, a value that is not a number or a wrong
// nesting give an empty list; there is no partial result.
QList<QList<double>> decodePDFRects(const QString& text);
QList<QList<double>> decodePDFRects(const Highlight* highlight);

// One decoded entry, checked for drawing: exactly five finite numbers and a page (the first number cut
// toward zero) that names a page of a document of pageCount pages; otherwise none.
std::optional<PDFRectEntry> pdfRectEntry(const QList<double>& numbers, int pageCount);

// The colour a highlight of the category is drawn in, alpha 0.45: "keyIdea" and any unknown string
// yellow, "confusing" pink, "example" blue.
QColor pdfHighlightColor(const QString& categoryRaw);
