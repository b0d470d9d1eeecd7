/*
 * Reads one snip image in the constructor and draws it in a rounded frame, or fills the widget
 * with an icon and a line of text when there is none. The size read from the file, not that of the
 * decoded copy, drives both the height given to layouts and the rectangle painted. A null image
 * marks the missing state; the sizing methods and the painting test for it first, as the natural
 * size is then empty and would be a divisor.
 */
#include "notes/SnipImage.h"

#include "app/Icons.h"
#include "app/SnipImageReader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SnipImage::SnipImage(const QString& fileName, QWidget* parent) : QWidget(parent), m_fileName(fileName) {
    // Decoded at most this large: the preview shows it at most 560 wide and 260 high, twice on dense screens.
    if (const auto size = snipImageSize(fileName)) {
        m_image = readSnipImage(fileName, decodeLimit);
        m_naturalSize = *size;
    }
    if (m_image.isNull()) m_naturalSize = {};
    if (m_image.isNull()) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(this);
        const int side = fontMetrics().height();
        icon->setPixmap(symbolIcon(QStringLiteral("photo.badge.exclamationmark")).pixmap(side, side));
        auto* label = new QLabel(QStringLiteral("Missing snip"), this);
        label->setObjectName(QStringLiteral("missingSnip"));
        label->setTextFormat(Qt::PlainText);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        label->setPalette(p);
        layout->addWidget(icon);
        layout->addWidget(label);
        layout->addStretch();
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int SnipImage::heightForWidth(int width) const {
    if (m_image.isNull()) return layout() ? layout()->sizeHint().height() : fontMetrics().height();
    // Shrinks to the width but does not enlarge, then caps: a 1000 x 500 image gives 200 at width
    // 400, while at width 800 its 400 is cut to 260.
    const qreal h = qreal(m_naturalSize.height()) * qMin<qreal>(1.0, qreal(width) / m_naturalSize.width());
    return qMax(1, qMin(maxHeight, qRound(h)));
}

QSize SnipImage::sizeHint() const {
    if (m_image.isNull()) return QWidget::sizeHint();
    const int w = m_naturalSize.width();
    return {w, heightForWidth(w)};
}

QSize SnipImage::minimumSizeHint() const {
    if (m_image.isNull()) return QWidget::minimumSizeHint();
    return {1, 1};
}

QRectF SnipImage::imageRect() const {
    // Fitted into the width and the height cap, keeping the aspect ratio, at the leading edge.
    const qreal scale =
        std::min({1.0, qreal(width()) / m_naturalSize.width(), qreal(maxHeight) / m_naturalSize.height()});
    // One factor serves both sides: a 1120 x 520 image in a widget 840 wide takes the smallest of
    // 1, 0.75 and 0.5, so it is drawn 560 x 260.
    return QRectF(0, 0, m_naturalSize.width() * scale, m_naturalSize.height() * scale);
}

void SnipImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF r = imageRect();
    QPainterPath clip;
    clip.addRoundedRect(r, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(r, m_image);
    painter.setClipping(false);
    QColor separator = palette().color(QPalette::Mid);
    separator.setAlphaF(0.6);
    painter.setPen(QPen(separator, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inside the image's edge, so the one-pixel line stays within the rectangle
    // instead of straddling it.
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
