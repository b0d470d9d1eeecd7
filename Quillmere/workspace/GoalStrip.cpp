#include "workspace/GoalStrip.h"

#include "app/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

GoalStrip::GoalStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("goalStrip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(6);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("target")).pixmap(14, 14));
    layout->addWidget(icon);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = m_text->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    m_text->setFont(f);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    m_text->setPalette(pal);
    layout->addWidget(m_text, 1);
    layout->addStretch();
}

void GoalStrip::setGoal(const QString& goal) {
    m_text->setText(goal);
    m_text->setToolTip(goal);
    m_text->setMinimumWidth(0);
    m_text->setMaximumWidth(m_text->fontMetrics().horizontalAdvance(goal) + 4);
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
