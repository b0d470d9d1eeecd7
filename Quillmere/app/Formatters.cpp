/*
 * Shared look and wording for the views: percentages and durations as short text, the accent
 * colour with its fallbacks, and the painting of tags and floating panels.
 */
#include "app/Formatters.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace {
// 2 to the power 63, the first double too large for qint64; converting it or anything above would
// be undefined.
constexpr double int64Limit = 9223372036854775808.0;

std::optional<QColor> assetAccent() {
    QFile file(QStringLiteral(":/AccentColor"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QColor color(QString::fromLatin1(file.readAll()).trimmed());
    if (!color.isValid()) return std::nullopt;
    return color;
}
} // namespace

QString percentText(double fraction) {
    const double percent = std::round(fraction * 100.0) + 0.0; // + 0.0 turns -0 into 0
    if (!std::isfinite(percent)) return QStringLiteral("0%");
    return QString::number(percent, 'f', 0) + QLatin1Char('%');
}

QString durationText(double seconds) {
    if (!std::isfinite(seconds)) return QStringLiteral("0s");
    // Cut, not rounded, so 59.9 reads "59s" and not "60s". Adding 0.0 below turns the -0 left by
    // -0.5 into a plain 0.
    const double cut = std::trunc(seconds);
    if (cut < 60) return QString::number(cut + 0.0, 'f', 0) + QLatin1Char('s');
    if (cut < 3600) return QString::number(std::floor(cut / 60), 'f', 0) + QLatin1Char('m');
    if (cut < int64Limit) {
        const qint64 s = static_cast<qint64>(cut);
        // 3725 s gives 1 hour and a remainder of 125 s, so "1h 2m".
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    }
    // Past the integer range the same split is done in doubles.
    const double minutes = std::floor(std::fmod(cut, 3600.0) / 60);
    return QStringLiteral("%1h %2m").arg(QString::number(std::floor(cut / 3600), 'f', 0)).arg(int(minutes));
}

QColor accentColor() {
    static const QColor color = assetAccent().value_or(QColor(0x4f, 0x6b, 0xed));
    return color;
}

QColor accentNSColor() {
    // Read once: the first call fixes the colour for the rest of the run, the palette's highlight
    // included, so it needs the application object.
    static const QColor color = assetAccent().value_or(QApplication::palette().color(QPalette::Highlight));
    return color;
}

void applyAccentTint(QWidget* widget) {
    if (!widget) return;
    QPalette palette = widget->palette();
    const QColor accent = accentColor();
    // The Disabled group is left out, so disabled controls keep their own colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, accent);
    }
    widget->setPalette(palette);
}

Tag::Tag(const QString& text, const QColor& color, QWidget* parent) : QLabel(parent), m_color(color) {
    // Text with angle brackets is shown as typed, not read as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    f.setWeight(QFont::Medium);
    setFont(f);
    setContentsMargins(6, 2, 6, 2);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Tag::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // QLabel opens its own painter on this widget, so this one must end first. Calling it last
    // puts the text over the capsule.
    painter.end();
    QLabel::paintEvent(event);
}

void paintFloatingPanel(QWidget* widget, qreal radius, qreal opacity) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-wide border falls fully inside the widget.
    const QRectF r = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A widget 40 high leaves 39 after the inset, so a capsule's corner is 19.5.
    const qreal corner = radius < 0 ? r.height() / 2 : radius;
    QPainterPath shape;
    shape.addRoundedRect(r, corner, corner);
    QColor fill = widget->palette().color(QPalette::Window);
    fill.setAlphaF(opacity);
    p.fillPath(shape, fill);
    QColor border = widget->palette().color(QPalette::Mid);
    border.setAlphaF(0.6);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}
