// labels: x11 gui
// window managers: openbox xfwm4
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "focus/QuickCapture.h"
#include "library/AddResources.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "platform/X11Windows.h"
#include "shell/QuillmereApp.h"
#include "shell/StudyCommands.h"
#include "shell/StudyWindow.h"
#include "support/PrivateDisplay.h"
#include "support/X11State.h"

#include <QDialog>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace QuillmereTest;

// The application's commands during Lock, under each window manager the tests run under: what would open
// a window of its own is refused; what Lock keeps shows over the kiosk; nothing of ours stays on every
// desktop afterwards.
class TestLockCommands : public QObject {
    Q_OBJECT
    FakeActivationSource m_source;
    std::unique_ptr<QuillmereApp> m_app;
    Resource* m_resource = nullptr;

    // Ends Lock and dismisses the wrap-up sheet it brings, as a learner would.
    void endLock() {
        FocusEngine::shared().end();
        QTRY_VERIFY(QApplication::activeModalWidget());
        QPointer<QWidget> sheet = QApplication::activeModalWidget();
        qobject_cast<QDialog*>(sheet.data())->reject();
        QTRY_VERIFY(!sheet);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the application does
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
        m_app = std::make_unique<QuillmereApp>();
        QCOMPARE(
            addToLibrary({QUrl::fromLocalFile(QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf"))}),
            1);
        // The copy is made off the main thread.
        QTRY_COMPARE(mainContext()->all(RecordType::Resource).size(), 1);
        m_resource = static_cast<Resource*>(mainContext()->all(RecordType::Resource).first());
        AppState::shared().resetForTesting(); // no "Added to Library" toast over the toolbar
        AppState::shared().open(m_resource);
    }
    void cleanupTestCase() { m_app.reset(); }
    void init() {
        StudyWindow* window = m_app->window();
        window->setGeometry(120, 100, 900, 700);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() {
        if (FocusEngine::shared().session() && m_app->window()->isVisible()) endLock();
        for (QWidget* w : QApplication::topLevelWidgets()) // what a failed check left open
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QuickCapture::shared().close();
    }

    // The wrap-up sheet opens on the study window's own desktop, and neither of them stays sticky.
    void nothingStaysOnEveryDesktopAfterLock() {
        StudyWindow* window = m_app->window();
        const uint32_t id = uint32_t(window->winId());
        const std::optional<uint32_t> own = X11Windows::desktopOf(id);
        QVERIFY(own && *own != X11Windows::allDesktops);
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        QTRY_COMPARE(X11Windows::desktopOf(id), std::optional<uint32_t>(X11Windows::allDesktops));
        FocusEngine::shared().end();
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget* sheet = QApplication::activeModalWidget();
        const uint32_t sheetId = uint32_t(sheet->winId());
        QTRY_VERIFY(isViewable(sheetId));
        QTRY_COMPARE(X11Windows::desktopOf(id), own);
        QTRY_COMPARE(X11Windows::desktopOf(sheetId), own);
        QVERIFY(!X11Windows::hasState(id, "_NET_WM_STATE_STICKY"));
        QVERIFY(!X11Windows::hasState(sheetId, "_NET_WM_STATE_STICKY"));
        QPointer<QWidget> gone = sheet;
        qobject_cast<QDialog*>(sheet)->reject();
        QTRY_VERIFY(!gone);
    }

    // A command that opens a window of its own is refused during Lock, as Quit is, and the kiosk stays
    // whole: nothing opens behind it, and it keeps the screen and the keyboard.
    void windowCommandsAreRefusedDuringLock_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("toast");
        const QString lockToast = QStringLiteral("Hold End Focus for 3 seconds to leave Lock");
        const QString library = QStringLiteral("The Library is hidden during Lock");
        QTest::newRow("Preferences…") << "Preferences…" << lockToast;
        QTest::newRow("About Quillmere") << "About Quillmere" << lockToast;
        QTest::newRow("Add PDF…") << "Add PDF…" << library;
        QTest::newRow("Add YouTube or Web URL…") << "Add YouTube or Web URL…" << library;
        QTest::newRow("Check for Updates…") << "Check for Updates…" << QString(); // the veto's own text
    }
    void windowCommandsAreRefusedDuringLock() {
        QFETCH(QString, command);
        QFETCH(QString, toast);
        StudyWindow* window = m_app->window();
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QTRY_COMPARE(window->geometry(), window->screen()->geometry());
        auto shownWindows = [] {
            QList<QWidget*> shown;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown.append(w);
            return shown;
        };
        const QList<QWidget*> before = shownWindows();
        QSignalSpy toasts(&AppState::shared(), &AppState::toastChanged);
        QAction* action = m_app->commands()->action(command);
        QVERIFY(action);
        action->trigger();
        QTRY_VERIFY(!toasts.isEmpty() && AppState::shared().toast());
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("lock.fill"));
        if (!toast.isEmpty()) QCOMPARE(AppState::shared().toast()->text, toast);
        QCOMPARE(shownWindows(), before);
        QVERIFY(QApplication::activeWindow() == window);
        QVERIFY(lock->keyboardGrab().isHeld() && !otherClientCanGrabKeyboard());
        QVERIFY(X11Windows::hasState(uint32_t(window->winId()), "_NET_WM_STATE_FULLSCREEN"));
        endLock();
    }

    // What Lock keeps (Quick Capture, and the export's folder panel, a sheet of the study window) shows
    // over the kiosk on the desktop in view.
    void panelsShowOverTheKiosk_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("Quick Capture") << "Quick Capture";
        QTest::newRow("Export Markdown…") << "Export Markdown…";
    }
    void panelsShowOverTheKiosk() {
        QFETCH(QString, command);
        StudyWindow* window = m_app->window();
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        QTRY_VERIFY(X11Windows::hasState(uint32_t(window->winId()), "_NET_WM_STATE_FULLSCREEN"));
        const QWidgetList shownBefore = QApplication::topLevelWidgets();
        const QSet<QWidget*> before(shownBefore.cbegin(), shownBefore.cend());
        auto newWindow = [&]() -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.contains(w) &&
                    w->objectName() != QStringLiteral("lockCoverWindow"))
                    return w;
            return nullptr;
        };
        bool over = false;
        QTimer::singleShot(0, this, [&] {
            // Runs while the export's panel is modal, too.
            QWidget* shown = nullptr;
            over = QTest::qWaitFor([&] {
                shown = newWindow();
                if (!shown) return false;
                const uint32_t id = uint32_t(shown->winId());
                return onCurrentDesktop(id) && stackingIndex(id) > stackingIndex(uint32_t(window->winId()));
            });
            if (QWidget* modal = QApplication::activeModalWidget()) qobject_cast<QDialog*>(modal)->reject();
        });
        QAction* action = m_app->commands()->action(command);
        QVERIFY(action);
        action->trigger();
        QTRY_VERIFY(over);
        QuickCapture::shared().close();
        endLock();
    }

    // Last, as it ends the application: Quit from the menu (not a key press) during a Lock without the
    // kiosk (a session that allows no grab) closes every window and ends the event loop.
    void quitFromTheMenuDuringLockWithoutTheKiosk() {
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        qputenv("XDG_SESSION_TYPE", "wayland");
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        qputenv("XDG_SESSION_TYPE", session);
        QVERIFY(FocusEngine::shared().isLocked() && !FocusEngine::shared().lock()->isEngaged());
        QTimer::singleShot(0, m_app.get(), [this] {
            m_app->commands()->action(QStringLiteral("Quit Quillmere"))->trigger();
        });
        QTimer::singleShot(20000, m_app.get(), [] { QCoreApplication::exit(2); }); // the quit was lost
        QCOMPARE(QApplication::exec(), 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + QStringLiteral(" stayed open")));
    }
};

QUILLMERE_TEST_MAIN_ON_PRIVATE_DISPLAY(TestLockCommands)
#include "tst_lockcommands.moc"
