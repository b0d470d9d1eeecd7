/*
 * Turns the study window into a full-screen kiosk and puts it back afterwards. engage() records
 * the window's state, frame, desktop and menu bar before it changes them, and disengage() works
 * back from those records. In between, a repeating timer and two application-wide event filters
 * renew the grab and the window-manager state, while screen signals start m_refit, which refits
 * the window and rebuilds the covers. The frame is also written to the settings, so that
 * restoreSavedFrame() can recover it after a run that ended without disengage().
 */
#include "focus/LockController.h"

#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/LockCoverView.h"
#include "focus/ReclaimFocus.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

namespace {
QSettings& settings() {
    return Preferences::shared().settings();
}
} // namespace

LockController::LockController(QObject* parent) : QObject(parent) {
    m_regrab.setInterval(regrabIntervalMs);
    connect(&m_regrab, &QTimer::timeout, this, &LockController::retakeGrab);
    // A zero single-shot timer folds a burst of screen signals into one refit, run once control is
    // back in the event loop.
    m_refit.setSingleShot(true);
    m_refit.setInterval(0);
    connect(&m_refit, &QTimer::timeout, this, &LockController::refit);
}

LockController::~LockController() {
    disengage();
}

// The session type is tested as well, because a Wayland session usually offers an X server through
// Xwayland, where a grab doesn't cover the whole desktop.
bool LockController::kioskAvailable() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland") && X11Windows::available();
}

QString LockController::frameText(const QRect& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Accepts the form frameText() writes: "{{100, 50}, {1180, 780}}" gives x 100, y 50, width 1180,
// height 780. A size may not be negative. Digits too long for an int match the pattern but fail
// toInt(), hence the ok flags.
std::optional<QRect> LockController::parseFrame(const QString& text) {
    static const QRegularExpression form(QStringLiteral(R"(^\{\{(-?\d+), (-?\d+)\}, \{(\d+), (\d+)\}\}$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok[4];
    const QRect r(m.captured(1).toInt(&ok[0]), m.captured(2).toInt(&ok[1]), m.captured(3).toInt(&ok[2]),
                  m.captured(4).toInt(&ok[3]));
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
    return r;
}

void LockController::engage() {
    if (m_engaged) return;
    QWidget* window = studyWindow();
    if (!window) return;
    if (!kioskAvailable()) {
        AppState::shared().showToast(QStringLiteral("Lock can’t hold the screen in this session — other apps "
                                                    "stay reachable"),
                                     QStringLiteral("lock.fill"));
        return;
    }
    m_engaged = true;
    m_window = window;
    m_savedState = window->windowState();
    // A window already full screen or maximised comes back to its normal frame.
    m_saved = (m_savedState & (Qt::WindowFullScreen | Qt::WindowMaximized)) ? window->normalGeometry()
                                                                            : window->geometry();
    // Stored and synced before the window goes full screen, so a process that dies while locked
    // has already left the normal frame in the settings.
    settings().setValue(QLatin1String(savedFrameKey), frameText(*m_saved));
    settings().sync();

    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        m_menuBarWasVisible = main->menuBar()->isVisible();
        // The menus' shortcuts keep working (and keep being refused where Lock refuses them) without the bar.
        QList<QMenu*> menus = main->menuBar()->findChildren<QMenu*>();
        for (QMenu* menu : menus)
            for (QAction* action : menu->actions())
                if (!action->shortcut().isEmpty() && !window->actions().contains(action)) {
                    // Only actions the window lacked are recorded, so disengage() doesn't remove
                    // one it had before.
                    m_carried.append(action);
                    window->addAction(action);
                }
        main->menuBar()->hide();
    }
    QWindow* handle = window->windowHandle();
    // Read before setOnAllDesktops() below replaces the value.
    m_savedDesktop = X11Windows::desktopOf(uint32_t(window->winId()));
    m_aboveAskedFullScreen = false;
    // Asked before full screen too: some window managers refuse "above" to a window already full screen.
    X11Windows::changeState(handle, true, "_NET_WM_STATE_ABOVE");
    window->showFullScreen();
    X11Windows::setOnAllDesktops(handle);
    qApp->installNativeEventFilter(this); // the window manager's answer in _NET_WM_STATE
    window->installEventFilter(&m_guard);
    qApp->installEventFilter(this); // popups of ours closing give the keyboard back
    reclaimFocus();
    retakeGrab();
    m_regrab.start();
    coverOtherScreens();
    watchScreens(true);
}

void LockController::disengage() {
    if (!m_engaged) return;
    // Cleared first, so a retakeGrab() still queued from a closing popup, or a late state
    // notification, finds nothing to do.
    m_engaged = false;
    m_regrab.stop();
    m_refit.stop();
    qApp->removeEventFilter(this);
    qApp->removeNativeEventFilter(this);
    m_grab.release();
    watchScreens(false);
    qDeleteAll(m_covers);
    m_covers.clear();
    if (QWidget* window = m_window) {
        window->removeEventFilter(&m_guard);
        // A window that was full screen before the lock comes back normal, not full screen.
        if (m_savedState & Qt::WindowMaximized)
            window->showMaximized();
        else
            window->showNormal();
        // Qt asks only for what it believes has changed; the window manager is told either way. Then,
        // in this order on the one connection, "above" goes: a window manager that refuses "above"
        // changes to a full-screen window (xfwm4) would keep it otherwise.
        X11Windows::changeState(window->windowHandle(), false, "_NET_WM_STATE_FULLSCREEN");
        X11Windows::changeState(window->windowHandle(), false, "_NET_WM_STATE_ABOVE");
        if (m_savedDesktop && *m_savedDesktop != X11Windows::allDesktops)
            X11Windows::moveToDesktop(window->windowHandle(), *m_savedDesktop);
        // Only for a window that was normal before: a forced frame would work against the
        // maximised state just restored.
        if (m_saved && !(m_savedState & (Qt::WindowFullScreen | Qt::WindowMaximized)))
            window->setGeometry(*m_saved);
        for (const QPointer<QAction>& action : std::as_const(m_carried))
            if (action) window->removeAction(action);
        m_carried.clear();
        if (auto* main = qobject_cast<QMainWindow*>(window); main && m_menuBarWasVisible)
            main->menuBar()->show();
    }
    m_saved.reset();
    m_savedDesktop.reset();
    // With the key gone, the next restoreSavedFrame() has nothing to recover and leaves the window
    // alone.
    settings().remove(QLatin1String(savedFrameKey));
    settings().sync();
}

void LockController::retakeGrab() {
    if (!m_engaged || !m_window || !m_window->windowHandle()) return;
    // A popup of ours holds its own grab while open; ours comes back when it closes.
    if (QApplication::activePopupWidget()) return;
    m_grab.grab(); // AlreadyGrabbed (another client) is tried again on the timer
}

// Only watches: each path returns false, so Qt still handles the event.
bool LockController::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || !m_engaged || !m_window) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client through SendEvent, so it is masked off: 0x9C and
    // 0x1C both read as 28, XCB_PROPERTY_NOTIFY.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    const uint32_t window = uint32_t(m_window->winId());
    if (notify->window != window || notify->atom != X11Windows::atom("_NET_WM_STATE")) return false;
    // Once the window is full screen, "above" is asked again where the window manager dropped it; once,
    // so a window manager that refuses it is not asked forever.
    if (!X11Windows::hasState(window, "_NET_WM_STATE_FULLSCREEN")) {
        m_aboveAskedFullScreen = false;
    } else if (!m_aboveAskedFullScreen && !X11Windows::hasState(window, "_NET_WM_STATE_ABOVE")) {
        m_aboveAskedFullScreen = true;
        X11Windows::changeState(m_window->windowHandle(), true, "_NET_WM_STATE_ABOVE");
    }
    return false;
}

bool LockController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && m_engaged) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Deferred to the event loop, as retakeGrab() gives up while the closing popup still
        // counts as active.
        if (w && w->isWindow() && (w->windowType() == Qt::Popup || w->windowType() == Qt::Tool))
            QTimer::singleShot(0, this, &LockController::retakeGrab);
    }
    return QObject::eventFilter(watched, event);
}

// Rebuilds the covers from nothing, so refit() can call it after a screen change without leaving
// one over a screen that is gone.
void LockController::coverOtherScreens() {
    qDeleteAll(m_covers);
    m_covers.clear();
    QScreen* own = ownScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == own) continue;
        // Bypassing the window manager keeps it from placing, decorating or restacking a cover;
        // refusing focus leaves the keyboard with the study window.
        auto* cover =
            new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                     Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        cover->setObjectName(QStringLiteral("lockCoverWindow"));
        cover->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(cover);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LockCoverView(cover));
        cover->setGeometry(screen->geometry());
        cover->show();
        m_covers.append(cover);
    }
}

// Prefers Qt's own answer, but only while that screen is still listed; then the screen under the
// window's centre, then the primary one. Null without a window.
QScreen* LockController::ownScreen() const {
    if (!m_window) return nullptr;
    if (QScreen* screen = m_window->screen(); screen && QGuiApplication::screens().contains(screen))
        return screen;
    if (QScreen* under = QGuiApplication::screenAt(m_window->geometry().center())) return under;
    return QGuiApplication::primaryScreen();
}

void LockController::refit() {
    if (!m_engaged || !m_window) return;
    if (QScreen* screen = ownScreen()) m_window->setGeometry(screen->geometry());
    m_window->showFullScreen();
    coverOtherScreens();
}

// Drops the old connections before making new ones, so calling it again while on doesn't double a
// signal.
void LockController::watchScreens(bool on) {
    for (const auto& c : m_screenConnections)
        disconnect(c);
    m_screenConnections.clear();
    if (!on) return;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // When a screen goes, Qt reports it before it moves the windows off it: refit afterwards.
    auto rewatch = [this] {
        watchScreens(true);
        m_refit.start();
    };
    m_screenConnections.append(connect(gui, &QGuiApplication::screenAdded, this, rewatch));
    m_screenConnections.append(connect(gui, &QGuiApplication::screenRemoved, this, rewatch));
    for (QScreen* screen : QGuiApplication::screens())
        m_screenConnections.append(
            connect(screen, &QScreen::geometryChanged, &m_refit, qOverload<>(&QTimer::start)));
    if (m_window && m_window->windowHandle())
        m_screenConnections.append(connect(m_window->windowHandle(), &QWindow::screenChanged, &m_refit,
                                           qOverload<>(&QTimer::start)));
}

namespace {
// Waits for the study window's first showing, then moves it to the saved frame once.
class FrameRestorer : public QObject {
public:
    explicit FrameRestorer(const QRect& frame) : m_frame(frame) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            // Dialogs, popups and tool windows are let through, so the frame waits for a main
            // window.
            if (w && w->isWindow() && w->windowType() == Qt::Window && qobject_cast<QMainWindow*>(w)) {
                w->setGeometry(m_frame);
                qApp->removeEventFilter(this);
                // Still inside its own filter call here, so the object puts off its deletion to
                // the event loop.
                deleteLater();
            }
        }
        return false;
    }

private:
    QRect m_frame;
};
} // namespace

// The key is removed before the text is checked, so an unreadable frame is tried once and not at
// every launch. Frames of 100 or less on either side are ignored: 100 × 780 is dropped, 101 × 780
// is used.
void LockController::restoreSavedFrame() {
    const QVariant stored = settings().value(QLatin1String(savedFrameKey));
    if (!stored.isValid()) return;
    settings().remove(QLatin1String(savedFrameKey));
    settings().sync();
    const std::optional<QRect> frame = parseFrame(stored.toString());
    if (!frame || frame->width() <= 100 || frame->height() <= 100) return;
    if (QWidget* window = studyWindow()) {
        window->setGeometry(*frame);
        return;
    }
    // With no study window yet, the filter stays until a main window is shown, then removes and
    // deletes itself.
    qApp->installEventFilter(new FrameRestorer(*frame));
}
