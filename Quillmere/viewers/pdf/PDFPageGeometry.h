#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The coordinate spaces of one PDF page, all in points:
// - page space: the page's own PDF user space, origin at the lower-left, y up, before the page's /Rotate
//   and wherever its crop box lies. Stored positions and highlight rectangles use it.
// - QtPdf space: what QPdfDocument's selections, text bounds and bookmark locations use, (x, H - y) of
//   page space where H is the displayed page height (crop box height, rotated).
// - display space: the page as rendered and shown, origin at the crop box's top-left corner after
//   rotation, y down, size displaySize.
class PDFPageGeometry {
public:
    PDFPageGeometry() = default;
    // displaySize: QPdfDocument::pagePointSize. pageToDisplay: the page's default transform (page space to
    // display space at 72 dpi, y down), which carries the crop box origin and the rotation.
    PDFPageGeometry(const QSizeF& displaySize, const QTransform& pageToDisplay, int rotation = 0);
    // Without the page's transform: crop box at 0,0 and no rotation assumed.
    static PDFPageGeometry unrotated(const QSizeF& displaySize);

    QSizeF displaySize() const { return m_size; }
    int rotation() const { return m_rotation; } // 0, 90, 180 or 270 degrees clockwise
    QTransform pageToDisplay() const { return m_toDisplay; }

    // The one conversion between QtPdf space and page space, both ways.
    QPointF pageFromQtPdf(const QPointF& p) const { return {p.x(), m_size.height() - p.y()}; }
    QPointF qtPdfFromPage(const QPointF& p) const { return {p.x(), m_size.height() - p.y()}; }
    QRectF pageFromQtPdf(const QRectF& r) const;
    QRectF qtPdfFromPage(const QRectF& r) const;

    QPointF displayFromPage(const QPointF& p) const { return m_toDisplay.map(p); }
    QPointF pageFromDisplay(const QPointF& p) const { return m_fromDisplay.map(p); }
    QRectF displayFromPage(const QRectF& r) const { return m_toDisplay.mapRect(r.normalized()); }
    QRectF pageFromDisplay(const QRectF& r) const { return m_fromDisplay.mapRect(r.normalized()); }

    QPointF displayFromQtPdf(const QPointF& p) const { return displayFromPage(pageFromQtPdf(p)); }
    QPointF qtPdfFromDisplay(const QPointF& p) const { return qtPdfFromPage(pageFromDisplay(p)); }
    QRectF displayFromQtPdf(const QRectF& r) const { return displayFromPage(pageFromQtPdf(r)); }
    QRectF qtPdfFromDisplay(const QRectF& r) const { return qtPdfFromPage(pageFromDisplay(r)); }

    // The crop box in page space (the displayed area).
    QRectF cropBox() const { return pageFromDisplay(QRectF(QPointF(0, 0), m_size)); }

    // A destination given as fractions of the unrotated crop box's width and height, measured in
    // display space (how poppler reports link and outline destinations), to display space.
    QPointF displayFromUnrotatedFraction(double left, double top) const;

private:
    QSizeF m_size;
    QTransform m_toDisplay;
    QTransform m_fromDisplay;
    int m_rotation = 0;
};
