/*
 * Draws one line of text and cuts it with an ellipsis when the width is too small. setText() and a
 * font change measure the whole line into m_textWidth, relayout() picks the text to show from that
 * and the present width, and paintEvent() only draws the result. A change of text, font or width
 * must therefore go through relayout().
 */
#include "workspace/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace {
// Line breaks and tabs in outside text would otherwise draw as boxes or break the line.
QString oneLine(QString text) {
    // Replaced one for one, so "a\r\nb" gets two spaces between a and b.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x2028) || c == QChar(0x2029)) c = u' ';
    }
    return text;
}
} // namespace

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QWidget(parent), m_mode(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    m_line = oneLine(text);
    m_textWidth = fontMetrics().horizontalAdvance(m_line);
    setToolTip(m_line);
    relayout();
    updateGeometry();
}

QString ElidedLabel::shownText() const {
    return m_shown;
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(m_textWidth + m.left() + m.right() + 1, fontMetrics().height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    // At most three ellipses wide: with an ellipsis of 10 pixels, a text of 200 asks for 30, but
    // one of 12 only for 12.
    return QSize(std::min(m_textWidth, ellipsis * 3) + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
}

void ElidedLabel::relayout() {
    const int width = contentsRect().width();
    m_shown = m_textWidth <= width ? m_line : fontMetrics().elidedText(m_line, m_mode, width);
    update();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The old width was measured in the old font, and both size hints depend on it.
        m_textWidth = fontMetrics().horizontalAdvance(m_line);
        relayout();
        updateGeometry();
    }
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}
