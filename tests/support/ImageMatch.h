#pragma once

#include <QImage>
#include <QPoint>

namespace ImageMatch {

// Where part sits in whole: the offset from around, within reach pixels each way, at which their grey
// levels differ least (ties to the nearest). difference, when given, receives the sum there.
QPoint offsetIn(const QImage& whole, const QImage& part, QPoint around, QPoint reach,
                qint64* difference = nullptr);
// The sum of grey level differences of part laid on whole at a point (outside whole: its edge).
qint64 differenceAt(const QImage& whole, const QImage& part, QPoint at);

} // namespace ImageMatch
