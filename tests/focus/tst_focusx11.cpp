// labels: x11 gui
// window managers: openbox xfwm4
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "focus/QuickCapture.h"
#include "focus/QuickCaptureView.h"
#include "focus/ShieldToast.h"
#include "focus/ShieldToastView.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/X11Windows.h"
#include "support/FakeInput.h"
#include "support/PrivateDisplay.h"
#include "support/X11State.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QtTest>

using namespace QuillmereTest;

// Focus sessions under each window manager the tests run under, with real windows of another process: the
// pull-back, the shield toast, an allowed application, Quick Capture over another application, and Lock
// over another application's always-on-top window.
class TestFocusX11 : public QObject {
    Q_OBJECT

    QMainWindow m_window;

    // X window ids fit in 32 bits, so narrowing winId() loses nothing and lets it be compared with
    // the ids X11Windows returns.
    uint32_t ours() { return uint32_t(m_window.winId()); }
    static bool activeIs(uint32_t w) { return X11Windows::activeWindow() == w; }

    // Saves what the screen shows, when QUILLMERE_SCREENSHOTS names a folder.
    static void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("QUILLMERE_SCREENSHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name + QStringLiteral(".png"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(X11Windows::available());
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the application does
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        m_window.setWindowTitle(QStringLiteral("Quillmere"));
        m_window.resize(700, 500);
        m_window.move(400, 250);
        m_window.show();
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window,
                                            15000)); // a window manager just started, on a busy machine
    }
    void cleanup() {
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        AppState::shared().resetForTesting();
        QuickCapture::shared().close();
    }

    void pullsBackFromAnotherApplication() {
        FocusEngine::shared().start(QStringLiteral("Read chapter 3"), nullptr, nullptr,
                                    FocusMode::softShield);
        FocusSession* session = FocusEngine::shared().session();
        auto browser = startClientWindows(QStringLiteral("browser"), QStringLiteral("QmBrowser"));
        QVERIFY(!browser.windows.isEmpty());
        QTRY_VERIFY(activeIs(browser.windows[0]) || session->distractions() == 1);
        QTRY_COMPARE(session->distractions(), 1);
        QTRY_VERIFY(activeIs(ours()));
        QVERIFY(ShieldToast::shared().panel);
        FloatingPanel* toast = ShieldToast::shared().panel;
        QCOMPARE(toast->findChild<ShieldToastView*>()->message(),
                 QStringLiteral("Focus Mode — kept you out of QmBrowser"));
        QTRY_VERIFY(toast->isVisible() && toast->windowOpacity() > 0.99);
        QTRY_VERIFY(onCurrentDesktop(uint32_t(toast->winId()))); // as the server shows it
        QVERIFY(activeIs(ours()));                               // showing the toast took no focus
        const QRect area = toast->screen()->availableGeometry();
        QCOMPARE(toast->y(), area.top() + 24);
        QVERIFY(qAbs(toast->x() + toast->width() / 2 - (area.left() + area.width() / 2)) <= 1); // centred
        screenshot(QStringLiteral("shield-toast"));

        // Going back to the other application is counted again.
        X11Windows::requestActivation(browser.windows[0], 2);
        QTRY_COMPARE(session->distractions(), 2);
        QTRY_VERIFY(activeIs(ours()));
        FocusEngine::shared().end();
        QVERIFY(!ShieldToast::shared().panel);
    }

    void leavesAnAllowedApplicationAlone() {
        auto* preset = new WhitelistPreset(QStringLiteral("Reading"), {QStringLiteral("QmReader")});
        QVERIFY(mainContext()->insert(preset));
        FocusEngine::shared().start(QStringLiteral("g"), preset, nullptr, FocusMode::softShield);
        FocusSession* session = FocusEngine::shared().session();
        auto reader = startClientWindows(QStringLiteral("reader"), QStringLiteral("QmReader"));
        QTRY_VERIFY(activeIs(reader.windows.value(0)));
        QTest::qWait(FocusEngine::pullBackDelayMs * 2); // waits for the absence of a pull-back
        QVERIFY(activeIs(reader.windows[0]));
        QCOMPARE(session->distractions(), 0);
        QVERIFY(!ShieldToast::shared().panel);
        FocusEngine::shared().end();
        mainContext()->remove(preset);
    }

    void quickCaptureOverAnotherApplication() {
        auto editor = startClientWindows(QStringLiteral("editor"), QStringLiteral("QmEditor"));
        QTRY_VERIFY(activeIs(editor.windows.value(0)));
        QuickCapture::shared().show(X11Windows::serverTimestamp());
        FloatingPanel* panel = QuickCapture::shared().panel;
        QTRY_VERIFY(activeIs(uint32_t(panel->winId())));
        QVERIFY(onCurrentDesktop(uint32_t(panel->winId())));
        QLineEdit* field = panel->findChild<QuickCaptureView*>()->field();
        QTRY_VERIFY(field->hasFocus());
        screenshot(QStringLiteral("quick-capture"));
        // Typed as the learner would: the keys reach the field.
        for (unsigned k : {0x61u, 0x62u})
            fakeChord({k});
        QTRY_COMPARE(field->text(), QStringLiteral("ab"));
        fakeChord({Keysym::Escape});
        QTRY_VERIFY(!QuickCapture::shared().panel);
        QTRY_VERIFY(activeIs(editor.windows[0])); // focus goes back where it was
        QVERIFY(mainContext()->fetch<CaptureItem>().isEmpty());
    }

    // Another application's always-on-top window coming up during Lock: the kiosk takes focus back and
    // stays over it where the window manager lets a full-screen window be "above".
    void lockStaysOverAnAlwaysOnTopWindow() {
        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        QVERIFY(FocusEngine::shared().lock()->isEngaged());
        QTRY_VERIFY(X11Windows::hasState(ours(), "_NET_WM_STATE_FULLSCREEN"));
        auto onTop = startClientWindows(QStringLiteral("clock"), QStringLiteral("QmClock"), 1,
                                        {QStringLiteral("--above")});
        QVERIFY(!onTop.windows.isEmpty());
        const uint32_t theirs = onTop.windows[0];
        QTRY_VERIFY(isViewable(theirs) && X11Windows::hasState(theirs, "_NET_WM_STATE_ABOVE"));
        QTRY_VERIFY(activeIs(ours()));
        if (PrivateDisplay::windowManagerFromEnvironment() != PrivateDisplay::WindowManager::Openbox)
            QEXPECT_FAIL("",
                         "xfwm4 4.18 drops \"above\" from a full-screen window and keeps always-on-top "
                         "windows over it",
                         Continue);
        QTRY_VERIFY(stackingIndex(ours()) > stackingIndex(theirs));
        FocusEngine::shared().end();
        QTRY_VERIFY(!X11Windows::hasState(ours(), "_NET_WM_STATE_FULLSCREEN"));
    }
};

QUILLMERE_TEST_MAIN_ON_PRIVATE_DISPLAY(TestFocusX11)
#include "tst_focusx11.moc"
