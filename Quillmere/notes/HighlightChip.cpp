/*
 * Paints a checkable capsule button with a title, a count and an optional colour dot. sizeHint and
 * paintEvent lay these parts out from the same constants, so a change to the layout must be made
 * in both. Title, count and colour are set at construction; the checked state only alters the fill
 * and border.
 */
#include "notes/HighlightChip.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadX = 9, kPadY = 4, kSpacing = 5, kDot = 7;

QFont chipFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}
} // namespace

HighlightChip::HighlightChip(bool dot, const QString& title, int count, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), m_dot(dot), m_count(count), m_color(color) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(chipFont(font()));
    // The button text holds the title alone, so the count is added for screen readers.
    setAccessibleName(title + QLatin1Char(' ') + QString::number(count));
}

QSize HighlightChip::sizeHint() const {
    const QFontMetrics fm(font());
    int w =
        kPadX * 2 + fm.horizontalAdvance(text()) + kSpacing + fm.horizontalAdvance(QString::number(m_count));
    if (m_dot) w += kDot + kSpacing;
    return {w, fm.height() + kPadY * 2};
}

void HighlightChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on pixels, keeping it sharp and inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor fill = isChecked() ? m_color : palette().color(QPalette::WindowText);
    fill.setAlphaF(isChecked() ? 0.20 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (isChecked()) {
        QColor border = m_color;
        border.setAlphaF(0.6);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    const QFontMetrics fm(font());
    qreal x = kPadX;
    const qreal cy = height() / 2.0;
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(x, cy - kDot / 2.0, kDot, kDot));
        x += kDot + kSpacing;
    }
    p.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline. With ascent 10 and descent 3 it lies 3.5 below the middle, so
    // the text reaches 6.5 either way.
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2.0), text());
    x += fm.horizontalAdvance(text()) + kSpacing;
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2.0), QString::number(m_count));
}
