#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class PanelTransition;

// The toast capsule at the top of the window's content (below the screen's toolbar): follows
// AppState::toast; a new toast enters from the top edge with a fade while the one it replaces leaves
// the same way.
class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topMargin = 12;
    explicit ToastView(QWidget* parent);

    QString text() const;
    QString symbol() const { return m_symbol; }
    // The bar the toast keeps below (the current screen's toolbar), or none for the top of the parent.
    void setTopBar(QWidget* bar);
    // Keeps the capsule centred at the top of the parent.
    void reposition();
    // Entering or leaving.
    bool isInTransition() const;
    // Replaced toasts still on their way out.
    QList<QWidget*> leavingToasts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    QRect place() const;
    void leaveAsGhost();

    QLabel* m_icon;
    QLabel* m_label;
    QString m_symbol;
    PanelTransition* m_transition;
    QPointer<QWidget> m_topBar;
    QList<QPointer<QWidget>> m_leaving;
};
