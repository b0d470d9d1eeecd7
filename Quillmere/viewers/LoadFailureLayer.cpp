/*
 * Builds the whole layer in its constructor, as one column of symbol, heading, failure text and
 * button, held in the middle by a stretch at each end. The text label starts empty and the button
 * unconnected; the owner fills and connects them through the accessors in the header.
 */
#include "viewers/LoadFailureLayer.h"

#include "app/Icons.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

LoadFailureLayer::LoadFailureLayer(const QString& title, const QColor& textColor, QWidget* parent,
                                   const QColor& symbolColor)
    : QWidget(parent) {
    setObjectName(QStringLiteral("failureLayer"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch();

    auto* symbol = new QLabel(this);
    QPixmap picture = symbolIcon(QStringLiteral("wifi.exclamationmark")).pixmap(48, 48);
    // A null picture is left out because a QPainter cannot begin on it.
    if (symbolColor.isValid() && !picture.isNull()) {
        QPainter painter(&picture);
        // SourceIn keeps the picture's alpha and takes the new colour, so filling the whole
        // rectangle tints only the drawn shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), symbolColor);
    }
    symbol->setObjectName(QStringLiteral("failureSymbol"));
    symbol->setPixmap(picture);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // A 10 point default font gives a 13 point heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("failureText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    QPalette muted = m_text->palette();
    muted.setColor(QPalette::WindowText, textColor);
    m_text->setPalette(muted);
    column->addWidget(m_text);

    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    m_tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    column->addSpacing(6);
    column->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    column->addStretch();
}
