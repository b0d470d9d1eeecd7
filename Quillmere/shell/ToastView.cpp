#include "shell/ToastView.h"
#include "app/Formatters.h"

#include "app/AppState.h"
#include "app/Icons.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
constexpr int enterMs = 250;
}

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("toast"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setWeight(QFont::Medium);
    m_label->setFont(f);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);

    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(enterMs);
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(enterMs);
    m_slide->setEasingCurve(QEasingCurve::OutBack);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity->opacity() < 0.01) hide();
    });

    parent->installEventFilter(this);
    connect(&AppState::shared(), &AppState::toastChanged, this, &ToastView::follow);
    hide();
    follow();
}

QString ToastView::text() const {
    return isVisible() || m_fade->endValue().toDouble() > 0 ? m_label->text() : QString();
}

void ToastView::follow() {
    const auto toast = AppState::shared().toast();
    m_fade->stop();
    m_slide->stop();
    if (!toast) {
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
        return;
    }
    m_symbol = toast->symbol;
    m_label->setText(toast->text);
    const QIcon icon = symbolIcon(toast->symbol);
    m_icon->setPixmap(icon.pixmap(16, 16));
    m_icon->setVisible(!icon.isNull());
    adjustSize();
    reposition();
    const QPoint target = pos();
    show();
    raise();
    m_slide->setStartValue(target - QPoint(0, height()));
    m_slide->setEndValue(target);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_slide->start();
    m_fade->start();
}

void ToastView::reposition() {
    if (!parentWidget()) return;
    move((parentWidget()->width() - width()) / 2, topMargin);
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) reposition();
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*) {
    paintFloatingPanel(this, -1, 0.95);
}
