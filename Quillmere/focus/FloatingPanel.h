#pragma once

#include <QWidget>

#include <functional>

// A borderless floating panel above other applications' windows, on every desktop, that never becomes
// the main window. Hosts the Quick Capture bar and the shield toast. Translucent with rounded corners
// when a compositor runs, otherwise opaque inside a rounded mask.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    enum class Focus { Takes, Never };
    // content: the view shown, reparented to the panel, which takes its size hint as its size.
    // radius < 0: a capsule.
    FloatingPanel(QWidget* content, Focus focus, qreal radius);

    // Run on Escape; nothing by default.
    std::function<void()> onCancel;

    // Centres the panel on the screen under the pointer (the primary screen when none is), its top edge
    // topInset below the top of that screen's available area.
    void position(int topInset);
    // Maps the panel on all desktops and above other windows.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    qreal m_radius;
    bool m_translucent;
};
