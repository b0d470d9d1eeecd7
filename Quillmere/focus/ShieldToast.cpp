#include "focus/ShieldToast.h"

#include "focus/FocusEngine.h"
#include "focus/ShieldToastView.h"

ShieldToast& ShieldToast::shared() {
    static ShieldToast* toast = new ShieldToast;
    return *toast;
}

ShieldToast::ShieldToast() {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(visibleMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &ShieldToast::hide);
}

void ShieldToast::show(const QString& appName) {
    hide();
    // The button's click must not delete the panel it is in: End Focus hides it, and the panel is deleted
    // once the click has returned.
    auto* view = new ShieldToastView(appName, [] { FocusEngine::shared().end(); });
    auto* toast = new FloatingPanel(view, FloatingPanel::Focus::Never, -1);
    toast->setObjectName(QStringLiteral("shieldToastPanel"));
    toast->position(topInset);
    toast->setWindowOpacity(0.0);
    toast->present();
    auto* fade = new QPropertyAnimation(toast, "windowOpacity", toast);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    panel = toast;
    m_hideTimer.start();
}

void ShieldToast::hide() {
    m_hideTimer.stop();
    if (!panel) return;
    FloatingPanel* old = panel;
    panel = nullptr;
    old->hide();
    old->deleteLater();
}
