#pragma once

#include "focus/FloatingPanel.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

// The notice a soft focus session shows over every application after pulling the learner back:
// "Focus Mode — kept you out of <app>" with an End Focus button, for 4 seconds. Never takes focus.
class ShieldToast : public QObject {
    Q_OBJECT
public:
    static constexpr int visibleMs = 4000;
    static constexpr int fadeMs = 200;
    static constexpr int topInset = 24;

    static ShieldToast& shared();

    QPointer<FloatingPanel> panel;
    void show(const QString& appName);
    void hide();

    void setVisibleDurationForTesting(int ms) { m_hideTimer.setInterval(ms); }

private:
    ShieldToast();
    QTimer m_hideTimer;
};
