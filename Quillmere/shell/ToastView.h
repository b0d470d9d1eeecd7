#pragma once

#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The toast capsule at the top of the window: follows AppState::toast, replacing the old one with a
// slide-and-fade whenever a new toast arrives.
class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topMargin = 12;
    explicit ToastView(QWidget* parent);

    QString text() const;
    QString symbol() const { return m_symbol; }
    // Keeps the capsule centred at the top of the parent.
    void reposition();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QLabel* m_icon;
    QLabel* m_label;
    QString m_symbol;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    QPropertyAnimation* m_slide;
};
