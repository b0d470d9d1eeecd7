// labels: x11 gui
// window managers: openbox xfwm4
#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "platform/X11Windows.h"
#include "support/PrivateDisplay.h"
#include "support/X11State.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace QuillmereTest;

namespace {
bool hasState(QWidget* w, const char* state) {
    return X11Windows::hasState(uint32_t(w->winId()), state);
}

// Full screen, and "above" where the window manager grants it: xfwm4 drops it from a window that goes
// full screen and refuses it to one that is.
bool inKiosk(QWidget* w) {
    const bool above =
        PrivateDisplay::windowManagerFromEnvironment() == PrivateDisplay::WindowManager::Openbox;
    return hasState(w, "_NET_WM_STATE_FULLSCREEN") && hasState(w, "_NET_WM_STATE_ABOVE") == above;
}
} // namespace

// Lock's kiosk under each window manager the tests run under.
class TestLock : public QObject {
    Q_OBJECT

    FakeActivationSource m_source;
    QSettings& settings() { return Preferences::shared().settings(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(X11Windows::available());
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The engine is given the address of a member, so the fake source has to live as long as
        // the tests that use the engine.
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
    }
    void cleanup() {
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        // A frame left in the settings by a failed test would be picked up by the restore tests or
        // a later start, so the key is cleared after each test.
        settings().remove(QLatin1String(LockController::savedFrameKey));
    }

    void engageAndDisengageRoundTrip() {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.setGeometry(120, 140, 640, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect before = window.geometry();
        QVERIFY(otherClientCanGrabKeyboard());

        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QVERIFY(lock && lock->isEngaged());
        QCOMPARE(settings().value(QLatin1String(LockController::savedFrameKey)).toString(),
                 LockController::frameText(before));
        QTRY_COMPARE(window.geometry(), window.screen()->geometry());
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        QTRY_VERIFY(inKiosk(&window));
        QVERIFY(!window.menuBar()->isVisible());
        QVERIFY(lock->keyboardGrab().isHeld());
        QVERIFY(!otherClientCanGrabKeyboard()); // the window manager's bindings cannot fire
        QVERIFY(lock->covers().size() == QGuiApplication::screens().size() - 1);

        // Close and minimise do nothing.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        window.showMinimized();
        QTRY_VERIFY(!window.isMinimized() && (window.windowState() & Qt::WindowFullScreen));

        // A popup of ours takes the keyboard while open; Lock takes it back when it closes.
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(window.geometry().center());
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.close();
        QTRY_VERIFY(!otherClientCanGrabKeyboard() && lock->keyboardGrab().isHeld());
        QTRY_VERIFY(inKiosk(&window)); // back after the minimise, and held

        FocusEngine::shared().end();
        QVERIFY(!FocusEngine::shared().lock());
        QTRY_COMPARE(window.windowHandle()->geometry(), before); // as the window manager reports it
        QCOMPARE(window.geometry(), before);
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
        QTRY_VERIFY(!hasState(&window, "_NET_WM_STATE_ABOVE") &&
                    !hasState(&window, "_NET_WM_STATE_FULLSCREEN"));
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(!settings().contains(QLatin1String(LockController::savedFrameKey)));
        QVERIFY(otherClientCanGrabKeyboard());
    }

    // On every desktop while locked, a pager's switch included; back on its own desktop, not sticky,
    // afterwards.
    void returnsTheWindowToItsDesktop() {
        QVERIFY(ensureDesktops(2));
        QMainWindow window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const uint32_t id = uint32_t(window.winId());
        X11Windows::moveToDesktop(window.windowHandle(), 1);
        QVERIFY(switchToDesktop(1));
        QTRY_COMPARE(X11Windows::desktopOf(id), std::optional<uint32_t>(1));
        QTRY_VERIFY(isViewable(id));

        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        QTRY_COMPARE(X11Windows::desktopOf(id), std::optional<uint32_t>(X11Windows::allDesktops));
        QVERIFY(switchToDesktop(0));
        QTRY_VERIFY(onCurrentDesktop(id));
        QVERIFY(switchToDesktop(1));

        FocusEngine::shared().end();
        QTRY_COMPARE(X11Windows::desktopOf(id), std::optional<uint32_t>(1));
        QTRY_VERIFY(!hasState(&window, "_NET_WM_STATE_STICKY"));
        QVERIFY(switchToDesktop(0));
        QTRY_VERIFY(!isViewable(id)); // on desktop 1 only
        QVERIFY(switchToDesktop(1));
        QTRY_VERIFY(isViewable(id));
        X11Windows::moveToDesktop(window.windowHandle(), 0);
        QVERIFY(switchToDesktop(0));
    }

    // A minimise (a taskbar's, as WM_CHANGE_STATE) unmaps the window: at no moment until the kiosk is back
    // can another client take the keyboard.
    void minimisingNeverFreesTheKeyboard() {
        QMainWindow window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        const uint32_t id = uint32_t(window.winId());
        QTRY_VERIFY(hasState(&window, "_NET_WM_STATE_FULLSCREEN") && !otherClientCanGrabKeyboard());
        X11Windows::sendToRoot(id, "WM_CHANGE_STATE", {3 /* IconicState */, 0, 0, 0, 0});
        bool unmapped = false;
        int freed = 0;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 &&
               !(unmapped && isViewable(id) && hasState(&window, "_NET_WM_STATE_FULLSCREEN"))) {
            unmapped = unmapped || !isViewable(id);
            if (otherClientCanGrabKeyboard()) ++freed;
            QCoreApplication::processEvents();
        }
        QVERIFY(unmapped);
        QVERIFY(isViewable(id) && !window.isMinimized());
        QCOMPARE(freed, 0);
        QVERIFY(!otherClientCanGrabKeyboard());
    }

    // A Wayland session allows no grab: Lock runs (the lock gate holds) without the kiosk, and says so.
    void waylandSessionLocksWithoutTheKiosk() {
        QMainWindow window;
        window.setGeometry(120, 140, 640, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect before = window.geometry();
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        qputenv("XDG_SESSION_TYPE", "wayland");
        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        if (session.isNull())
            qunsetenv("XDG_SESSION_TYPE");
        else
            qputenv("XDG_SESSION_TYPE", session);
        QVERIFY(FocusEngine::shared().isLocked());
        QVERIFY(!FocusEngine::shared().lock()->isEngaged());
        QVERIFY(AppState::shared().toast());
        QCOMPARE(AppState::shared().toast()->text,
                 QStringLiteral("Lock can’t hold the screen in this session — other apps stay reachable"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("lock.fill"));
        QTest::qWait(200); // the window is not made full screen: waits for the absence of it
        QCOMPARE(window.geometry(), before);
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
        QVERIFY(!settings().contains(QLatin1String(LockController::savedFrameKey)));
        QVERIFY(otherClientCanGrabKeyboard());
        FocusEngine::shared().end();
        QCOMPARE(window.geometry(), before);
    }

    void watchdogReleasesTheKeyboardOfAStalledLoop() {
        QMainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QTRY_VERIFY(lock->keyboardGrab().isHeld());
        lock->keyboardGrab().setStallTimeoutForTesting(400);
        QTest::qWait(300); // the loop runs: waits for the absence of a stall release
        QVERIFY(!otherClientCanGrabKeyboard());
        // The main loop hangs: nothing of ours runs, yet the keyboard comes free.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QVERIFY(otherClientCanGrabKeyboard());
        QVERIFY(lock->keyboardGrab().releasedByWatchdog());
        // Once the loop runs again Lock holds the keyboard again.
        QTRY_VERIFY_WITH_TIMEOUT(lock->keyboardGrab().isHeld() && !otherClientCanGrabKeyboard(), 3000);
        lock->keyboardGrab().setStallTimeoutForTesting(KeyboardGrab::stallTimeoutMs);
    }

    void restoresTheFrameOfACrashedLock_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRect>("restored"); // null: not restored
        QTest::newRow("saved frame") << "{{150, 160}, {700, 500}}" << QRect(150, 160, 700, 500);
        QTest::newRow("100 x 400 is too small") << "{{150, 160}, {100, 400}}" << QRect();
        QTest::newRow("not a frame") << "{{150, 160}, {x, 400}}" << QRect();
    }
    void restoresTheFrameOfACrashedLock() {
        QFETCH(QString, stored);
        QFETCH(QRect, restored);
        settings().setValue(QLatin1String(LockController::savedFrameKey), stored);
        LockController::restoreSavedFrame(); // at launch, before the window is shown
        QVERIFY(!settings().contains(QLatin1String(LockController::savedFrameKey)));
        QMainWindow window;
        window.setGeometry(300, 300, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (restored.isNull()) {
            QTest::qWait(100); // nothing is restored: waits for the absence of a move
            QCOMPARE(window.geometry(), QRect(300, 300, 320, 240));
        } else {
            QTRY_COMPARE(window.geometry(), restored);
        }
    }
};

QUILLMERE_TEST_MAIN_ON_PRIVATE_DISPLAY(TestLock)
#include "tst_lock.moc"
