#pragma once

#include <QList>
#include <QString>

#include <utility>

// A page's text as the viewer uses it: PDFium's text with a soft hyphen at a line end (which PDFium gives
// as U+FFFE) dropped so the word is whole again, and "\r\n" or a lone "\r" as "\n". rawIndex maps every
// character of text, and the end, to its index in the raw text, so ranges found in it can be handed back
// to the engine.
struct PDFPageText {
    QString text;
    QList<int> rawIndex; // text.size() + 1 entries

    static PDFPageText normalize(const QString& raw);
    // The raw range [start, end) that the normalised range [at, at + length) covers.
    std::pair<int, int> rawRange(int at, int length) const;
};

// The normalised form of a piece of raw text (a selection's string).
QString normalizePDFText(const QString& raw);

// Every occurrence of needle in text, case-insensitively, as (start, length) in text. A run of white space
// in the needle matches any run of white space in the text (a line break included), so a phrase split over
// two lines is found; matches do not overlap.
QList<std::pair<int, int>> findPDFText(const QString& text, const QString& needle);
