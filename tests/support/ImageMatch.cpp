/*
 * Finds a small image inside a larger one by brute force: both are reduced to 8-bit grey, and the
 * sum of absolute pixel differences is compared for each offset in reach.
 */
#include "ImageMatch.h"

#include <algorithm>
#include <cstdlib>

namespace ImageMatch {

namespace {

QImage grey(const QImage& image) {
    return image.format() == QImage::Format_Grayscale8 ? image
                                                        : image.convertToFormat(QImage::Format_Grayscale8);
}

qint64 differenceOfGreys(const QImage& whole, const QImage& part, QPoint at) {
    qint64 sum = 0;
    for (int y = 0; y < part.height(); ++y) {
        const uchar* a = part.constScanLine(y);
        // Coordinates outside whole are clamped to its edge: with at.x() -2, columns 0 to 2 of
        // part all meet column 0.
        const uchar* b = whole.constScanLine(std::clamp(at.y() + y, 0, whole.height() - 1));
        for (int x = 0; x < part.width(); ++x)
            sum += std::abs(int(a[x]) - int(b[std::clamp(at.x() + x, 0, whole.width() - 1)]));
    }
    return sum;
}

} // namespace

qint64 differenceAt(const QImage& whole, const QImage& part, QPoint at) {
    return differenceOfGreys(grey(whole), grey(part), at);
}

QPoint offsetIn(const QImage& whole, const QImage& part, QPoint around, QPoint reach, qint64* difference) {
    const QImage w = grey(whole), p = grey(part);
    QPoint best;
    qint64 least = -1;
    // A reach of (3, 2) tries 7 by 5 offsets, each costing a pass over part. Equal sums go to the
    // smaller Manhattan length, then to the first found.
    for (int dy = -reach.y(); dy <= reach.y(); ++dy) {
        for (int dx = -reach.x(); dx <= reach.x(); ++dx) {
            const qint64 d = differenceOfGreys(w, p, around + QPoint(dx, dy));
            const QPoint offset(dx, dy);
            if (least < 0 || d < least ||
                (d == least && offset.manhattanLength() < best.manhattanLength())) {
                least = d;
                best = offset;
            }
        }
    }
    if (difference) *difference = least;
    return best;
}

} // namespace ImageMatch
