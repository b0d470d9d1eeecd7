// labels: x11 gui
#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "platform/X11Windows.h"
#include "support/TestEnvironment.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Whether another client can take the keyboard now (it lets go at once when it could).
bool otherClientCanGrab() {
    xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
        other, xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_disconnect(other);
    return ok;
}

bool hasState(QWidget* w, const char* state) {
    return X11Windows::cardinals(uint32_t(w->winId()), "_NET_WM_STATE", XCB_ATOM_ATOM, 32)
        .contains(X11Windows::atom(state));
}
} // namespace

// Lock's kiosk under the test display's window manager.
class TestLock : public QObject {
    Q_OBJECT

    FakeActivationSource m_source;
    QSettings& settings() { return Preferences::shared().settings(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(X11Windows::available());
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
    }
    void cleanup() {
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        settings().remove(QLatin1String(LockController::savedFrameKey));
    }

    void engageAndDisengageRoundTrip() {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.setGeometry(120, 140, 640, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect before = window.geometry();
        QVERIFY(otherClientCanGrab());

        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QVERIFY(lock && lock->isEngaged());
        QCOMPARE(settings().value(QLatin1String(LockController::savedFrameKey)).toString(),
                 LockController::frameText(before));
        QTRY_COMPARE(window.geometry(), window.screen()->geometry());
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        QTRY_VERIFY(hasState(&window, "_NET_WM_STATE_ABOVE"));
        QVERIFY(hasState(&window, "_NET_WM_STATE_FULLSCREEN"));
        QVERIFY(!window.menuBar()->isVisible());
        QVERIFY(lock->keyboardGrab().isHeld());
        QVERIFY(!otherClientCanGrab()); // the window manager's bindings cannot fire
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
        QTRY_VERIFY(!otherClientCanGrab() && lock->keyboardGrab().isHeld());

        FocusEngine::shared().end();
        QVERIFY(!FocusEngine::shared().lock());
        QTRY_COMPARE(window.windowHandle()->geometry(), before); // as the window manager reports it
        QCOMPARE(window.geometry(), before);
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
        QTRY_VERIFY(!hasState(&window, "_NET_WM_STATE_ABOVE"));
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(!settings().contains(QLatin1String(LockController::savedFrameKey)));
        QVERIFY(otherClientCanGrab());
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
        QVERIFY(otherClientCanGrab());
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
        QVERIFY(!otherClientCanGrab());
        // The main loop hangs: nothing of ours runs, yet the keyboard comes free.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QVERIFY(otherClientCanGrab());
        QVERIFY(lock->keyboardGrab().releasedByWatchdog());
        // Once the loop runs again Lock holds the keyboard again.
        QTRY_VERIFY_WITH_TIMEOUT(lock->keyboardGrab().isHeld() && !otherClientCanGrab(), 3000);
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

QUILLMERE_TEST_MAIN(TestLock)
#include "tst_lock.moc"
