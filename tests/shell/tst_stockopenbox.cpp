// labels: x11 gui
// The global Quick Capture key and the video keys on a display whose openbox runs the configuration it
// ships with, as on a learner's desktop: its Alt+Space window menu and its Ctrl+Alt+arrow workspace
// switching take those keys before any application.
#include "app/AppState.h"
#include "app/Shortcuts.h"
#include "focus/FloatingPanel.h"
#include "focus/QuickCapture.h"
#include "library/GeneralSettings.h"
#include "model/Store.h"
#include "platform/X11Windows.h"
#include "shell/QuillmereApp.h"
#include "shell/StudyWindow.h"
#include "support/FakeInput.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QShortcut>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdio>

using namespace QuillmereTest;

namespace {
constexpr unsigned comma = 0x2c, period = 0x2e, right = 0xff53;

int currentDesktop() {
    const QList<uint32_t> d =
        X11Windows::cardinals(X11Windows::rootWindow(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1);
    return d.isEmpty() ? -1 : int(d.first());
}
} // namespace

class TestStockOpenbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fakeInputAvailable());
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        mainContext()->setAutosaveEnabled(false);
    }

    // openbox holds Alt+Space: launch takes Ctrl+Alt+Space, says so, and that key toggles the panel from
    // another application.
    void quickCaptureTakesTheSecondKey() {
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
        QCOMPARE(
            AppState::shared().toast().value_or(ToastMessage{}).text,
            QStringLiteral("Alt+Space is taken by another application: Quick Capture is on Ctrl+Alt+Space"));
        QCOMPARE(GeneralSettings::shortcutRows().value(0).second, QStringLiteral("Ctrl+Alt+Space"));
        quillmere.window()->hide(); // the key comes while another application is in front
        QVERIFY(!QuickCapture::shared().panel);
        fakeChord({Keysym::ControlL, Keysym::AltL, Keysym::Space});
        QTRY_VERIFY(QuickCapture::shared().panel && QuickCapture::shared().panel->isVisible());
        fakeChord({Keysym::ControlL, Keysym::AltL, Keysym::Space});
        QTRY_VERIFY(!QuickCapture::shared().panel);
    }

    // The video keys reach the player; the workspace stays. Ctrl+Alt+Right, which they replace, is
    // openbox's (the display really runs its stock bindings).
    void videoKeysReachThePlayer() {
        QWidget player;
        int back = 0, forward = 0;
        auto* b = new QShortcut(Shortcuts::videoBack, &player);
        auto* f = new QShortcut(Shortcuts::videoForward, &player);
        connect(b, &QShortcut::activated, this, [&] { ++back; });
        connect(f, &QShortcut::activated, this, [&] { ++forward; });
        player.resize(400, 300);
        player.show();
        QVERIFY(QTest::qWaitForWindowActive(&player));
        const int desktop = currentDesktop();
        QVERIFY(desktop >= 0);

        fakeChord({Keysym::ControlL, Keysym::AltL, comma});
        QTRY_COMPARE(back, 1);
        fakeChord({Keysym::ControlL, Keysym::AltL, period});
        QTRY_COMPARE(forward, 1);
        QCOMPARE(currentDesktop(), desktop);

        fakeChord({Keysym::ControlL, Keysym::AltL, right});
        QTRY_VERIFY(currentDesktop() != desktop);
    }
};

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    PrivateDisplay privateDisplay;
    if (!privateDisplay.start(QSize(1280, 800), PrivateDisplay::Bindings::Stock)) {
        std::fprintf(stderr, "No display with stock openbox: %s\n", qPrintable(privateDisplay.error()));
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the application does
    TestStockOpenbox tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_stockopenbox.moc"
