/*
 * Draws a widget with a blurred black shadow beneath it and an adjustable opacity. The effect asks
 * for the widget's image padded to the larger bounding rectangle, builds the shadow from its
 * alpha, keeps that for later paints, and draws shadow and panel with the same opacity, so a fade
 * needs no new blur.
 */
#include "app/FloatingPanelEffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box-blur pass of radius r along rows (step 1) or columns (step = width) of an alpha plane.
void boxPass(std::vector<int>& plane, int width, int height, int r, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int stride = rows ? 1 : width;
    // Results are written back into the plane, so the sums must read from an untouched copy of the
    // line.
    std::vector<int> line(length);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        const int base = rows ? l * width : l;
        for (int i = 0; i < length; ++i)
            line[i] = plane[base + i * stride];
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            plane[base + i * stride] = sum / window;
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0) sum -= line[out];
            if (in < length) sum += line[in];
        }
    }
}

} // namespace

FloatingPanelEffect::FloatingPanelEffect(Shadow shadow, QObject* parent)
    : QGraphicsEffect(parent), m_shadow(shadow) {}

void FloatingPanelEffect::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_opacity)) return;
    m_opacity = opacity;
    update();
}

QRectF FloatingPanelEffect::boundingRectFor(const QRectF& rect) const {
    const qreal r = m_shadow.radius;
    // With panelShadow, a 100 by 40 panel at the origin gets a rectangle from (-10, -7) to (110,
    // 53).
    return rect.united(rect.translated(0, m_shadow.dy).adjusted(-r, -r, r, r));
}

QImage FloatingPanelEffect::shadowImage(const QImage& source, qreal radius, qreal opacity) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    if (w == 0 || h == 0) return out;
    std::vector<int> plane(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            plane[size_t(y) * w + x] = qAlpha(line[x]);
    }
    // Converts points to device pixels and halves them: radius 10 gives 5 at ratio 1 and 10 at
    // ratio 2. At least 1, so a small radius still blurs.
    const int r = std::max(1, int(std::lround(radius * source.devicePixelRatio() / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, w, h, r, true);
        boxPass(plane, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, int(std::lround(plane[size_t(y) * w + x] * opacity)));
    }
    return out;
}

void FloatingPanelEffect::draw(QPainter* painter) {
    if (m_opacity <= 0) return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    // The panel's shape depends only on its size, so one shadow serves until the size changes.
    if (m_cache.isNull() || m_cacheSize != pixmap.size()) {
        m_cache = shadowImage(pixmap.toImage(), m_shadow.radius, m_shadow.opacity);
        m_cacheSize = pixmap.size();
    }
    const qreal dpr = pixmap.devicePixelRatio();
    painter->save();
    // The pixmap and its offset are in device coordinates, so the painter's transform must not
    // apply again; dy is scaled by hand below for the same reason.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawImage(QPointF(offset) + QPointF(0, m_shadow.dy * dpr), m_cache);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
