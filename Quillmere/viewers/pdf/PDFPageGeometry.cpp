/*
 * Sets up the mapping between page space and display space in both directions. A transform without
 * an inverse is replaced by the unrotated form as a whole, so both transforms and the rotation
 * stay consistent.
 */
#include "viewers/pdf/PDFPageGeometry.h"

// The rotation is brought into 0 to 359: -90 gives 270, and 450 gives 90.
PDFPageGeometry::PDFPageGeometry(const QSizeF& displaySize, const QTransform& pageToDisplay, int rotation)
    : m_size(displaySize), m_toDisplay(pageToDisplay), m_rotation(((rotation % 360) + 360) % 360) {
    bool invertible = false;
    m_fromDisplay = m_toDisplay.inverted(&invertible);
    if (!invertible) {
        *this = unrotated(displaySize);
    }
}

PDFPageGeometry PDFPageGeometry::unrotated(const QSizeF& displaySize) {
    PDFPageGeometry g;
    g.m_size = displaySize;
    g.m_toDisplay = QTransform(1, 0, 0, -1, 0, displaySize.height());
    g.m_fromDisplay = g.m_toDisplay.inverted();
    g.m_rotation = 0;
    return g;
}

QRectF PDFPageGeometry::pageFromQtPdf(const QRectF& r) const {
    const QRectF n = r.normalized();
    // The flip makes the bottom edge the new y: on a page 800 high, a rectangle from y 100 to 120
    // gets y 680.
    return QRectF(n.x(), m_size.height() - n.bottom(), n.width(), n.height());
}

QRectF PDFPageGeometry::qtPdfFromPage(const QRectF& r) const {
    const QRectF n = r.normalized();
    return QRectF(n.x(), m_size.height() - n.bottom(), n.width(), n.height());
}

QPointF PDFPageGeometry::displayFromUnrotatedFraction(double left, double top) const {
    const bool sideways = m_rotation == 90 || m_rotation == 270;
    const double w = sideways ? m_size.height() : m_size.width();
    const double h = sideways ? m_size.width() : m_size.height();
    return {left * w, top * h};
}
