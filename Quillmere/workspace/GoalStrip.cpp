/*
 * Shows the goal as a symbol and an elided label, centred between two stretches, on a background
 * painted by hand. setGoal() limits the label to the width of its text, and the stretches share
 * what is left.
 */
#include "workspace/GoalStrip.h"

#include "app/Formatters.h"
#include "app/Icons.h"
#include "workspace/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

GoalStrip::GoalStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("goalStrip"));
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    setFont(caption);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(6);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("goalSymbol"));
    // Measured after setFont(), so the symbol is as high as the smaller caption text.
    const int size = fontMetrics().height();
    icon->setPixmap(symbolPixmap(QStringLiteral("scope"), size, accentColor()));
    layout->addWidget(icon);
    m_text = new ElidedLabel(Qt::ElideRight, this);
    m_text->setForegroundRole(QPalette::PlaceholderText);
    // Only the label has a stretch factor, so it gets free width first, up to its maximum.
    layout->addWidget(m_text, 1);
    layout->addStretch();
}

void GoalStrip::setGoal(const QString& goal) {
    // Must come before the maximum is set, because sizeHint() is computed from the new text.
    m_text->setText(goal);
    // Short goals keep their width, so the symbol and the goal stay centred together.
    m_text->setMaximumWidth(m_text->sizeHint().width());
}

QString GoalStrip::goal() const {
    return m_text->text();
}

void GoalStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::AlternateBase));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}
