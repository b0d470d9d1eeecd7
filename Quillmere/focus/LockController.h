#pragma once

#include "focus/LockGuard.h"
#include "platform/KeyboardGrab.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

// The kiosk of a Lock session on X11: the study window full screen on its screen, above other windows and
// on every desktop, its menu bar hidden, the keyboard grabbed (so the window manager's bindings do not
// fire), and a black cover over every other screen. Where no grab is possible (a Wayland session) Lock
// runs without the kiosk and says so. Where the window manager refuses "above" for a full-screen window
// (xfwm4), the focus engine's reclaim still takes focus and the keyboard back, but another application's
// always-on-top window can stay over the kiosk.
class LockController : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int regrabIntervalMs = 1000;
    static constexpr char savedFrameKey[] = "lockSavedWindowFrame";

    explicit LockController(QObject* parent = nullptr);
    ~LockController() override;

    void engage();
    void disengage();
    // (Re)builds the covers of the screens the study window is not on.
    void coverOtherScreens();
    // At launch: puts back the frame a Lock left behind when the process died, once the study window is
    // first shown, when it is larger than 100 × 100. The key is removed either way.
    static void restoreSavedFrame();
    // Whether this session can hold the keyboard (X11, not Wayland).
    static bool kioskAvailable();

    bool isEngaged() const { return m_engaged; }
    QWidget* window() const { return m_window; }
    const QList<QWidget*>& covers() const { return m_covers; }
    KeyboardGrab& keyboardGrab() { return m_grab; }
    // Takes the grab now (also done on a timer and after each popup of ours closes).
    void retakeGrab();

    static QString frameText(const QRect& r);
    static std::optional<QRect> parseFrame(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void refit();
    void watchScreens(bool on);
    // The study window's screen; while Qt is still moving windows off a removed screen, the screen under
    // the window's centre, else the primary one.
    QScreen* ownScreen() const;
    QPointer<QWidget> m_window;
    std::optional<QRect> m_saved;
    Qt::WindowStates m_savedState;
    std::optional<uint32_t> m_savedDesktop;
    bool m_aboveAskedFullScreen = false;
    bool m_menuBarWasVisible = false;
    QList<QPointer<QAction>> m_carried;
    QList<QWidget*> m_covers;
    QList<QMetaObject::Connection> m_screenConnections;
    bool m_engaged = false;
    KeyboardGrab m_grab;
    QTimer m_regrab;
    QTimer m_refit; // screen changes come in bursts; the window is refitted once they are over
    LockGuard m_guard;
};
