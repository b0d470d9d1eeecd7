#pragma once

#include "viewers/pdf/PDFPageGeometry.h"
#include "viewers/pdf/PDFPageText.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPdfDocument;
class QPdfSelection;

// A run of text on one page: character indices of QtPdf's text page, the text (normalised, see
// PDFPageText), and the bounds of its pieces in QtPdf space (filled when known).
struct PDFTextRange {
    int page = -1;
    int start = 0;
    int length = 0;
    QString text;
    QList<QRectF> bounds;
    bool boundsKnown = false;
    friend bool operator==(const PDFTextRange& a, const PDFTextRange& b) {
        return a.page == b.page && a.start == b.start && a.length == b.length;
    }
};

// A text selection, one range per page in document order.
struct PDFTextSelection {
    QList<PDFTextRange> ranges;

    bool isEmpty() const { return ranges.isEmpty(); }
    QString text() const; // the ranges' texts joined by line breaks
    int firstPage() const { return ranges.isEmpty() ? -1 : ranges.first().page; }
    friend bool operator==(const PDFTextSelection& a, const PDFTextSelection& b) {
        return a.ranges == b.ranges;
    }
};

// One line of a selection on one page, in page space.
struct PDFSelectionLine {
    int page = -1;
    QRectF bounds;
};

// The text of a document's pages and what a mouse selects in it. Points are in QtPdf space; lines are
// found as the page is shown (display space), so a rotated page's lines run across as they look. Page
// texts are read from the engine once and kept until the document changes.
class PDFTextSelector {
public:
    using GeometryOf = std::function<PDFPageGeometry(int page)>;

    struct PageText {
        bool loaded = false;
        int charCount = 0;
        QString raw;         // as the engine gives it; its indices are the engine's
        PDFPageText text;    // normalised
        QList<QRectF> rects; // QtPdf space
    };

    // The document (kept by the caller) and where each of its pages' geometry comes from; forgets the
    // texts read so far.
    void setDocument(QPdfDocument* document, GeometryOf geometry);

    const PageText& pageText(int page);
    // The text from one point to another (of their pages), as a mouse drag selects it.
    PDFTextSelection selectText(int fromPage, const QPointF& from, int toPage, const QPointF& to);
    // A range by character indices, with its bounds.
    PDFTextRange textRange(int page, int start, int length);
    // The word under a point, or an empty range.
    PDFTextRange wordAt(int page, const QPointF& qtPoint);
    // Fills a range's bounds when they are not known yet.
    void resolveBounds(PDFTextRange& range);

    // Pieces of text (QtPdf space) merged into lines as the page is shown (display space).
    static QList<QRectF> displayLines(const QList<QRectF>& pieces, const PDFPageGeometry& geometry);

private:
    struct Line {
        QRectF bounds;        // display space
        QList<QRectF> pieces; // display space, in the engine's order
    };
    static QList<Line> lines(const QList<QRectF>& pieces, const PDFPageGeometry& geometry);
    std::optional<Line> lineAt(int page, const QPointF& displayPoint);
    QPointF snapToText(int page, const QPointF& qtPoint);
    int charIndexFrom(int page, const QPointF& qtPoint);
    int charIndexTo(int page, const QPointF& qtPoint);
    int lastGlyphEnd(int page, int start, int end, const QPointF& qtPoint);
    static PDFTextRange rangeFrom(const QPdfSelection& selection, int page);
    bool hasPage(int page) const;

    QPdfDocument* m_document = nullptr;
    GeometryOf m_geometry;
    QHash<int, PageText> m_text;
};
