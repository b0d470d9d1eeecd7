/*
 * Lays out a small captioned figure and keeps its value on one line at whatever width the row
 * grants. setContent() stores the raw texts and redraws the caption, then hands over to
 * fitValue(), which picks the font scale and cuts the text if shrinking is not enough. A resize
 * runs fitValue() alone, while a palette change replays setContent() with the stored texts. The
 * stored value stays whole, so every fit starts from the full text and not from an earlier cut.
 */
#include "focus/StatTile.h"

#include "app/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

StatTile::StatTile(const QString& title, const QString& symbol, const QString& value, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("statTile"));
    // Equal shares of the row, whatever the texts ask for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(6);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(4);
    m_icon = new QLabel(this);
    caption->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont small = m_title->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_title->setFont(small);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    caption->addWidget(m_title, 1);
    column->addLayout(caption);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("statValue"));
    m_value->setTextFormat(Qt::PlainText);
    // Ignored keeps the text's own width out of the layout; otherwise the text set by fitValue()
    // would feed back into the width it was fitted to.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_valueFont = m_value->font();
    m_valueFont.setPointSizeF(m_valueFont.pointSizeF() * 1.25);
    m_valueFont.setWeight(QFont::DemiBold);
    m_value->setFont(m_valueFont);
    // The height of the full-size value, so a shrunk value does not move the tile's edges.
    m_value->setFixedHeight(QFontMetrics(m_valueFont).height());
    column->addWidget(m_value);
    setContent(title, symbol, value);
}

void StatTile::setContent(const QString& title, const QString& symbol, const QString& value) {
    m_titleText = title;
    m_symbol = symbol;
    m_valueText = value;
    m_title->setText(title);
    const int size = m_title->fontMetrics().height();
    m_icon->setPixmap(symbolPixmap(symbol, size, palette().color(QPalette::PlaceholderText)));
    fitValue();
}

QString StatTile::shownValue() const {
    return m_value->text();
}

double StatTile::valueScale() const {
    return m_scale;
}

void StatTile::fitValue() {
    const int width = m_value->width();
    QFont font = m_valueFont;
    // Each fit restarts at full size, so a tile that widens gets its large value back.
    m_scale = 1;
    // Shrink in small steps down to the smallest size, then cut.
    while (width > 0 && QFontMetrics(font).horizontalAdvance(m_valueText) > width && m_scale > minimumScale) {
        // The clamp stops rounding from passing the minimum. A value 200 px wide in a 150 px label
        // ends near 0.75, after about five steps.
        m_scale = std::max(minimumScale, m_scale - 0.05);
        font.setPointSizeF(m_valueFont.pointSizeF() * m_scale);
    }
    m_value->setFont(font);
    const QString shown =
        width > 0 ? QFontMetrics(font).elidedText(m_valueText, Qt::ElideRight, width) : m_valueText;
    m_value->setText(shown);
    m_value->setToolTip(shown == m_valueText ? QString() : m_valueText);
}

void StatTile::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    QWidget::paintEvent(event);
}

void StatTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitValue();
}

void StatTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol is a pixmap painted in the old colour, so it has to be drawn again.
    if (event->type() == QEvent::PaletteChange) setContent(m_titleText, m_symbol, m_valueText);
}
