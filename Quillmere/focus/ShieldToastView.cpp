/*
 * Lays out the toast as one row and forwards a click on its button to the callback given at
 * construction; hiding the toast is left to its owner.
 */
#include "focus/ShieldToastView.h"

#include "app/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ShieldToastView::ShieldToastView(const QString& appName, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shieldToast"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    auto* shield = new QLabel(this);
    shield->setPixmap(symbolIcon(QStringLiteral("shield.lefthalf.filled")).pixmap(16, 16));
    row->addWidget(shield);
    m_text = new QLabel(QStringLiteral("Focus Mode — kept you out of ") + appName, this);
    // A label guesses the format by default, so an app name containing tags could otherwise be
    // rendered as rich text.
    m_text->setTextFormat(Qt::PlainText);
    QFont callout = m_text->font();
    callout.setWeight(QFont::Medium);
    m_text->setFont(callout);
    row->addWidget(m_text);
    auto* bullet = new QLabel(QStringLiteral("•"), this);
    bullet->setEnabled(false); // the tertiary colour
    row->addWidget(bullet);
    m_end = new QPushButton(QStringLiteral("End Focus"), this);
    m_end->setFlat(true);
    // Neither a click nor Tab moves the keyboard focus to the button.
    m_end->setFocusPolicy(Qt::NoFocus);
    m_end->setCursor(Qt::PointingHandCursor);
    QPalette secondary = m_end->palette();
    secondary.setColor(QPalette::ButtonText, palette().color(QPalette::PlaceholderText));
    m_end->setPalette(secondary);
    row->addWidget(m_end);
    // The callback moves into the lambda and lives as long as the connection; an empty one makes
    // the click do nothing.
    connect(m_end, &QPushButton::clicked, this, [onEnd = std::move(onEnd)] {
        if (onEnd) onEnd();
    });
}

QString ShieldToastView::message() const {
    return m_text->text();
}
