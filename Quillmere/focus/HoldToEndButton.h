#pragma once

#include <QPoint>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <functional>

// Press and hold for three seconds to complete; a fill grows across the control while held and drains
// when released. A plain widget, not a button: Space, Enter and clicks never complete it.
class HoldToEndButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    static constexpr int holdMs = 3000;
    static constexpr int drainMs = 200;
    static constexpr int maxMovement = 40;

    explicit HoldToEndButton(std::function<void()> onComplete, QWidget* parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal p);
    void setDurationsForTesting(int holdMs, int drainMs);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pressingChanged(bool pressed);
    std::function<void()> m_onComplete;
    qreal m_progress = 0;
    QTimer m_hold;
    QPropertyAnimation m_fill;
    QPoint m_pressAt;
    bool m_pressed = false;
    int m_holdMs = holdMs;
    int m_drainMs = drainMs;
};
