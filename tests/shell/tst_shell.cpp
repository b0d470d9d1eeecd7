// labels: gui
#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/QuickCapture.h"
#include "library/AddResources.h"
#include "library/GeneralSettings.h"
#include "library/LibraryView.h"
#include "library/SettingsView.h"
#include "model/DataFolder.h"
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/StudyPanel.h"
#include "platform/HotKey.h"
#include "platform/SingleInstance.h"
#include "shell/AppDelegate.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyCommands.h"
#include "shell/StudyWindow.h"
#include "shell/ToastView.h"
#include "support/TestEnvironment.h"
#include "viewers/video/YouTubeSignInSheet.h"
#include "workspace/WorkspaceView.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Drives the assembled application from the outside: in-process tests build a QuillmereApp and
// send it keys, clicks and state changes, while the last two start the real program as a child
// process on a temporary data folder. The in-process tests share AppState::shared() and
// mainContext(), so records added by one are still there for the next. studyWindow opens that
// context, turns automatic saving off and expects exactly one library row, so it has to run before
// the tests that add more. The helpers here make a small PDF to import and turn menus into text
// that can be compared.
void writePDF(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Linear Algebra"));
    QPainter p(&writer);
    QFont f = p.font();
    f.setPointSize(18);
    p.setFont(f);
    // The writer already has its first page when painting begins, so a page break comes only
    // before later pages: three pages need two newPage() calls.
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        // Coordinates are in the writer's device units, 1200 per inch by default, so the text
        // starts a third of an inch in, with its baseline two thirds of an inch down the printable
        // area.
        p.drawText(QPointF(400, 800), QStringLiteral("Chapter %1: Vector spaces").arg(i + 1));
    }
}

// The menu's items as "title|shortcut", a separator as "-".
QStringList items(QMenu* menu) {
    // An action without a shortcut still gets the bar, which is why "Quick Capture|" and "About
    // Quillmere|" end in one. Order and separators count in the comparisons, so moving a menu item
    // means changing the expected list too.
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                                 : a->text() + QLatin1Char('|') + a->shortcut().toString());
    return out;
}

// Ampersands are dropped before comparing, so a menu labelled "&File" is found as "File". The
// result is null when no title matches, and items() dereferences its argument, so callers check
// the pointer first.
QMenu* menuNamed(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions()) {
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
    }
    return nullptr;
}

} // namespace

// Each in-process test keeps its QuillmereApp on the stack, so the window goes away when the test
// returns, even after a failed check. The shared objects outlive it, which is why the later tests
// begin with resetForTesting().
class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); } // as the program does

    // Start-up, a PDF added to the Library, opened into the Workspace and back, the menus.
    void studyWindow() {
        QVERIFY(mainContext());
        // With the timer out of the way, the later check that nothing is left unsaved is about the
        // save made on going back to the Library, not about an automatic save that happened to
        // come first.
        mainContext()->setAutosaveEnabled(false);
        QuillmereApp quillmere;
        StudyWindow* window = quillmere.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillmere"));
        QCOMPARE(window->size(), QSize(1180, 780));
        QCOMPARE(window->minimumSize(), QSize(420, 360));
        // The app's own icon, not the window manager's generic one.
        QVERIFY(!window->windowIcon().pixmap(48).isNull());
        RootView* root = window->root();
        AppState& app = AppState::shared();

        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("Linear Algebra Notes.pdf"));
        writePDF(source, 3);
        // The return value is the number of files added. The toast and the list row are polled for
        // afterwards, because they may follow a little later.
        QCOMPARE(addToLibrary({QUrl::fromLocalFile(source)}), 1);
        // The toast is optional; value_or turns "no toast yet" into a default message whose text
        // does not match, so the retry goes on instead of reading an empty optional.
        QTRY_COMPARE(app.toast().value_or(ToastMessage{}).text, QStringLiteral("Added to Library"));
        QListView* list = root->library()->list();
        QTRY_VERIFY(list->isVisible());
        QTRY_COMPARE(list->model()->rowCount(), 1);
        // The model hands out its record as a plain QObject pointer, so it is cast back to
        // Resource; the cast gives null for another type, which the next check catches.
        auto* resource =
            qobject_cast<Resource*>(list->model()->index(0, 0).data(LiveQuery::RecordRole).value<QObject*>());
        QVERIFY(resource);
        // The title comes from the file name without its extension. The title inside the PDF is
        // "Linear Algebra", as writePDF sets it, so the two sources can be told apart.
        QCOMPARE(resource->title(), QStringLiteral("Linear Algebra Notes"));
        QCOMPARE(resource->kindRaw(), QStringLiteral("pdf"));
        // Looks for the app's own copy under the name kept in the record, not for the source file,
        // which sits in a temporary folder that is deleted when the test ends.
        QVERIFY(QFile::exists(dataFilePath(pdfsFolderURL(), resource->fileName().value_or(QString()))));
        QTest::qWait(400); // only for the picture: the toast's entrance
        QVERIFY(window->grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/library.png")));

        // Activating the row opens the resource into a Workspace of its own.
        list->setCurrentIndex(list->model()->index(0, 0));
        // The signal is emitted directly, so the test does not depend on whether the desktop
        // activates items on a single or a double click.
        Q_EMIT list->activated(list->model()->index(0, 0));
        QCOMPARE(app.openResource(), resource);
        WorkspaceView* workspace = root->workspace();
        QVERIFY(workspace);
        QTRY_VERIFY(workspace->isVisible());
        QVERIFY(!root->library()->isVisible());
        QCOMPARE(window->windowTitle(), resource->title());
        QCOMPARE(workspace->subtitle(), QStringLiteral("PDF · 0%"));
        // The panel has to follow the preference at once: the next two checks look at it without
        // retrying.
        Preferences::shared().setStudyPanelOpen(true);
        QVERIFY(workspace->studyPanel()->isVisible());
        QCOMPARE(workspace->studyPanel()->width(), WorkspaceView::panelIdealWidth);
        // This edit is left unsaved on purpose. It is what backToLibrary() has to write, and it is
        // compared with the store file further down.
        resource->setNotes(QStringLiteral("# Vector spaces\n\nA basis spans the space. [p.2] "));
        app.showToast(QStringLiteral("Snip added to notes"), QStringLiteral("camera.viewfinder"));
        QTest::qWait(400); // only for the picture: the toast's entrance
        QVERIFY(window->grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/workspace.png")));

        app.backToLibrary();
        QVERIFY(!app.openResource());
        // The open resource is cleared at once, but the Workspace view may go only when the event
        // loop runs again, hence the retry here and the plain check above.
        QTRY_VERIFY(!root->workspace());
        QVERIFY(root->library()->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillmere"));
        QVERIFY(!mainContext()->hasChanges());
        // The store file itself holds what the Workspace changed.
        QString error;
        // A second Store on the same file has its own context, so the values compared below come
        // from disk and not from the objects still in memory.
        auto reread = Store::open(sharedContainer()->path(), &error);
        QVERIFY2(reread, qPrintable(error));
        Resource* stored = reread->mainContext()->find<Resource>(resource->id());
        QVERIFY(stored);
        // Nothing in this test sets the status or the opening time; both come from opening the
        // resource.
        QCOMPARE(stored->statusRaw(), QStringLiteral("inProgress"));
        QVERIFY(stored->lastOpenedAt().has_value());
        QCOMPARE(stored->notes(), resource->notes());
        // The second store is closed before the test goes on with the running app. The pointer in
        // stored came from it and is not used after this.
        reread.reset();

        QMenuBar* bar = window->menuBar();
        QMenu* file = menuNamed(bar, QStringLiteral("File"));
        QMenu* study = menuNamed(bar, QStringLiteral("Study"));
        QVERIFY(file && study && menuNamed(bar, QStringLiteral("Help")));
        QCOMPARE(items(file), QStringList({"Add PDF…|Ctrl+O", "Add YouTube or Web URL…|Ctrl+N", "-",
                                           "Export Markdown…|Ctrl+E", "-", "Preferences…|Ctrl+,", "-",
                                           "Quit Quillmere|Ctrl+Q"}));
        // Quick Capture has no shortcut in the menu because its key is a hot key registered at
        // launch, which launchServices covers.
        QCOMPARE(items(study),
                 QStringList({"Toggle Study Panel|Ctrl+\\", "Insert Page / Timestamp Anchor|Ctrl+Shift+T",
                              "Snip into Notes|Ctrl+Shift+S", "Translate Selection|Ctrl+Alt+Shift+T", "-",
                              "Start / End Focus|Ctrl+Shift+F", "Quick Capture|"}));
        QCOMPARE(items(menuNamed(bar, QStringLiteral("Help"))),
                 QStringList({"About Quillmere|", "Check for Updates…|"}));

        // Closing the window leaves the application running.
        window->close();
        // Closing only hides the window: the same pointer is shown again by showWindow() and
        // waited for below.
        QVERIFY(!window->isVisible());
        quillmere.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // Launch registers Alt+Space, which toggles Quick Capture; where the desktop holds it, Ctrl+Alt+Space,
    // and the toast and Settings name the key that works. A later launch's request brings the study window
    // back.
    void launchServices_data() {
        // Each row gives the combinations the desktop already holds, the key Settings should name
        // and the toast expected at launch. With both taken, Settings still names Alt+Space
        // although no key is registered.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("inUse");
        QTest::addColumn<QString>("toast");
        QTest::newRow("Alt+Space free") << QStringList() << "Alt+Space"
                                        << "";
        QTest::newRow("Alt+Space taken")
            << QStringList{"Alt+Space"} << "Ctrl+Alt+Space"
            << "Alt+Space is taken by another application: Quick Capture is on Ctrl+Alt+Space";
        QTest::newRow("both taken") << QStringList{"Alt+Space", "Ctrl+Alt+Space"} << "Alt+Space"
                                    << "Alt+Space and Ctrl+Alt+Space are taken by other applications";
    }
    void launchServices() {
        QFETCH(QStringList, taken);
        QFETCH(QString, inUse);
        QFETCH(QString, toast);
        QPointer<FakeHotKey> key;
        // The factory has to be in place before QuillmereApp is built, since the hot key is asked
        // for during launch.
        setHotKeyFactoryForTesting(
            [&](unsigned keysym, unsigned modifiers, HotKey::Handler handler, QObject* parent) {
                const QString keys = keysym != 0x20u            ? QString()
                                     : modifiers == HotKey::Alt ? QStringLiteral("Alt+Space")
                                     : modifiers == (HotKey::Control | HotKey::Alt)
                                         ? QStringLiteral("Ctrl+Alt+Space")
                                         : QString();
                // Every attempt replaces key, so it ends up at the last one. With Alt+Space taken,
                // the first fake is refused, the second arrives as Ctrl+Alt+Space and registers,
                // and key points to that one. The QPointer turns null by itself if the app deletes
                // the object.
                key = new FakeHotKey(keysym, modifiers, std::move(handler), !taken.contains(keys), parent);
                return key.data();
            });
        // The factory captures this function's locals by reference, so it must not outlive them.
        // The guard also runs when a failed check returns early, and because quillmere is declared
        // later, the app is destroyed before the factory is reset.
        auto restore = qScopeGuard([] { setHotKeyFactoryForTesting({}); });
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
        QVERIFY(key);
        QCOMPARE(AppState::shared().toast().value_or(ToastMessage{}).text, toast);
        // value(0) gives an empty pair if there are no rows, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(GeneralSettings::shortcutRows().value(0).second, inUse);
        // Skipped when both combinations are taken, as there is then no working key to press.
        // Otherwise the first press opens the panel and the second closes it, leaving the shared
        // QuickCapture without a panel for the next row.
        if (key->isRegistered()) {
            QVERIFY(!QuickCapture::shared().panel);
            key->press();
            QTRY_VERIFY(QuickCapture::shared().panel && QuickCapture::shared().panel->isVisible());
            key->press();
            QTRY_VERIFY(!QuickCapture::shared().panel);
        }

        FakeSingleInstance instance;
        quillmere.acceptRequestsFrom(&instance);
        // The window is closed first, so that its being exposed afterwards can only come from the
        // request.
        quillmere.window()->close();
        QVERIFY(!quillmere.window()->isVisible());
        instance.receive({QStringLiteral("--from-a-second-launch")});
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
    }

    // Ctrl+V adds the link on the clipboard wherever the focus is in the Library (the sidebar, nothing
    // at all on first start), and so does the Edit menu's Paste; a text field keeps its own paste.
    void pasteReachesTheLibrary() {
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        StudyWindow* window = quillmere.window();
        // Waits for the window to be active, not just exposed, because keyboard focus depends on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        LibraryView* library = window->root()->library();
        // Counts are compared with the number at the start, since the shared context still holds
        // records from earlier tests, such as the PDF from studyWindow.
        auto count = [] { return int(mainContext()->all(RecordType::Resource).size()); };
        const int before = count();
        QApplication::clipboard()->setText(QStringLiteral("https://example.org/first-start"));
        // The key goes to the window itself, before the test has given any widget the focus. Each
        // step below puts a new link on the clipboard, so each paste should add one more record.
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(count(), before + 1);

        library->sidebar()->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("https://example.org/from-the-sidebar"));
        QTest::keyClick(library->sidebar(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(count(), before + 2);

        QMenu* edit = menuNamed(window->menuBar(), QStringLiteral("Edit"));
        QVERIFY(edit);
        QCOMPARE(items(edit), QStringList{QStringLiteral("Paste|Ctrl+V")});
        QApplication::clipboard()->setText(QStringLiteral("https://example.org/from-the-menu"));
        edit->actions().first()->trigger();
        QCOMPARE(count(), before + 3);

        // A child created after its parent is on screen stays hidden until show() is called. As
        // the last local, the field is destroyed before the app and takes itself out of the
        // library, so it is not deleted twice.
        QLineEdit field(library);
        field.show();
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        // The clipboard still holds the link from the menu step. It lands in the field as text,
        // and the count stays at before + 3.
        QCOMPARE(field.text(), QStringLiteral("https://example.org/from-the-menu"));
        QCOMPARE(count(), before + 3);
    }

    // Back from the Workspace, the Library starts again at All Resources.
    void libraryComesBackAtAllResources() {
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        RootView* root = quillmere.window()->root();
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
        auto* r = new Resource(QStringLiteral("Done already"), ResourceKind::web);
        r->setUrlString(QStringLiteral("https://example.org/done"));
        QVERIFY(mainContext()->insert(r));
        r->setStatusRaw(QStringLiteral("done"));
        // Moves away from All Resources first; otherwise the check after coming back would pass
        // without anything having been reset.
        root->library()->setSection(LibrarySection::forStatus(ResourceStatus::done));
        AppState::shared().open(r);
        QTRY_VERIFY(root->workspace());
        AppState::shared().backToLibrary();
        QTRY_VERIFY(root->library()->isVisible());
        QVERIFY(root->library()->section() == LibrarySection::allResources());
        QCOMPARE(root->library()->sectionTitle(), QStringLiteral("All Resources"));
        QVERIFY(root->library()->list()->selectionModel()->selectedIndexes().isEmpty());
    }

    // "Sign In…" in Settings opens its sheet over Settings, also while the study window is closed.
    void signInOpensOverSettings() {
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
        // With the study window hidden, a sheet attached to it could not be seen, so the parent
        // check below has to find Settings.
        quillmere.window()->close();
        quillmere.showSettings();
        SettingsView* settings = nullptr;
        // The assignment inside the check is intended: each retry casts the active window again,
        // gets null while it is missing or of another type, and keeps the pointer once Settings is
        // active.
        QTRY_VERIFY((settings = qobject_cast<SettingsView*>(QApplication::activeWindow())));
        QCOMPARE(settings->general()->youtubeButton()->text(), QStringLiteral("Sign In…"));
        settings->general()->youtubeButton()->click();
        RootView* root = quillmere.window()->root();
        // The root view keeps track of the sheet even though its own window is closed and the
        // sheet's parent is Settings.
        QTRY_VERIFY(root->signInSheet() && root->signInSheet()->isVisible());
        QCOMPARE(root->signInSheet()->parentWidget(), settings);
        QVERIFY(!quillmere.window()->isVisible());
        settings->close(); // takes the sheet along
        QTRY_VERIFY(!root->signInSheet());
        // The request in AppState has to be cleared along with the sheet, not just the widget.
        QVERIFY(!AppState::shared().showYouTubeSignIn());
    }

    // A granted quit ends the event loop with every window closed, while Settings is open (and has the
    // keyboard) too; the menu shortcuts reach the commands from Settings.
    void quitWithSettingsOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+Q in Settings") << QStringLiteral("key");
        QTest::newRow("File menu Quit") << QStringLiteral("menu");
        QTest::newRow("SIGTERM") << QStringLiteral("signal");
    }
    void quitWithSettingsOpen() {
        QFETCH(QString, how);
        AppState::shared().resetForTesting();
        QuillmereApp quillmere;
        QVERIFY(QTest::qWaitForWindowExposed(quillmere.window()));
        quillmere.showSettings();
        QWidget* settings = nullptr;
        // Finds Settings by its object name among the top-level widgets, so renaming that object
        // breaks this test.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("settings")) settings = w;
        }
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowActive(settings));

        // With the study window closed as well.
        quillmere.window()->close();
        // The shortcut belongs to the study window's File menu, yet has to work from Settings
        // while that window is closed. The flag is cleared again so that no Add URL request is
        // left for the quit below.
        QTest::keyClick(settings, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(AppState::shared().showAddURL());
        AppState::shared().setShowAddURL(false);
        quillmere.showWindow();
        settings->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));

        // Queued so that it runs once exec() has started; a quit asked for earlier would have no
        // event loop to end. By default SIGTERM kills a process, so the signal row depends on the
        // app handling it, or the whole test program would end here.
        QTimer::singleShot(0, &quillmere, [&] {
            if (how == QLatin1String("key"))
                QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier);
            else if (how == QLatin1String("menu"))
                quillmere.commands()->action(QStringLiteral("Quit Quillmere"))->trigger();
            else
                ::raise(SIGTERM);
        });
        // Limits a lost quit to 20 seconds: exit code 2 makes the comparison with 0 fail instead
        // of hanging. Both timers have quillmere as context, so one that has not fired is dropped
        // with the app and cannot end a later test's loop.
        QTimer::singleShot(20000, &quillmere, [] { QCoreApplication::exit(2); }); // the quit was lost
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!quillmere.window()->isVisible());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + QStringLiteral(" stayed open")));
    }

    // Two launches on one data folder with different environments: the second hands over and ends; one
    // that cannot reach the first refuses to start and says why; the first keeps its data.
    void oneInstancePerDataFolder() {
        // These folders are declared before the processes, so they are destroyed after them: if a
        // check fails, QProcess kills its child first and the folder is removed afterwards.
        QTemporaryDir home, config, otherRuntime, otherTemp;
        QUuid id;
        {
            // The block closes this store before the program opens the same file. Only the id
            // leaves it, because the record goes with its context.
            QString error;
            auto store = Store::open(home.filePath(Store::fileName), &error);
            QVERIFY2(store, qPrintable(error));
            auto* r = new Resource(QStringLiteral("Kept"), ResourceKind::web);
            QVERIFY(store->mainContext()->insert(r));
            r->setNotes(QStringLiteral("the first instance's notes"));
            QVERIFY(store->mainContext()->save());
            id = r->id();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLMERE_HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(QUILLMERE_BINARY), {});
        QVERIFY(first.waitForStarted());
        // waitForStarted() only says that the process exists. The instance file shows that it has
        // got far enough for a second launch to find it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral("Quillmere.instance"))), 20000);

        // Returns false when the second process is still running after 20 seconds, and leaves
        // exitCode and said untouched; the QProcess destructor then kills it.
        auto launch = [&](const QProcessEnvironment& environment, int* exitCode, QString* said) {
            QProcess second;
            second.setProcessEnvironment(environment);
            second.start(QStringLiteral(QUILLMERE_BINARY), {});
            if (!second.waitForFinished(20000)) return false;
            *exitCode = second.exitCode();
            *said = QString::fromLocal8Bit(second.readAllStandardError());
            return true;
        };
        // The second launch shares only the data folder and configuration with the first: here it
        // has no runtime directory and another temporary one, and in the next round another
        // runtime directory as well. It therefore has to find the first through the data folder.
        QProcessEnvironment elsewhere = env;
        elsewhere.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        elsewhere.insert(QStringLiteral("TMPDIR"), otherTemp.path());
        int code = -1;
        QString said;
        QVERIFY2(launch(elsewhere, &code, &said), "the second launch kept running");
        QCOMPARE(code, 0); // handed over
        elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        QVERIFY2(launch(elsewhere, &code, &said), "the second launch kept running");
        QCOMPARE(code, 0);

        // The first instance can no longer be reached: a later launch refuses.
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("Quillmere.instance"))));
        QVERIFY2(launch(elsewhere, &code, &said), "the refused launch kept running");
        // The first process still runs and holds the folder, but without the instance file it
        // cannot be contacted. The launch has to give up with code 1 and name the folder and the
        // process id, so the user can find the one in the way.
        QCOMPARE(code, 1);
        QVERIFY2(said.contains(QStringLiteral("Quillmere is already running with the data folder “")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("(process %1)").arg(first.processId())), qPrintable(said));
        QCOMPARE(first.state(), QProcess::Running);

        // On Unix this sends SIGTERM, so it also checks an orderly end: exit code 0 and the lock
        // file removed.
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Quillmere.lock"))));
        QString error;
        // Opened only after the first process has ended. The notes written at the start must have
        // survived that process and all three later launches.
        auto store = Store::open(home.filePath(Store::fileName), &error);
        QVERIFY2(store, qPrintable(error));
        QCOMPARE(store->mainContext()->find<Resource>(id)->notes(),
                 QStringLiteral("the first instance's notes"));
    }

    // A store that cannot be opened ends the program with the message and leaves the file as it was.
    void damagedStore() {
        QTemporaryDir home;
        const QString store = home.filePath(QStringLiteral("Quillmere.store"));
        // 24 bytes of text and 3000 filler bytes, so the file is neither empty nor a valid store;
        // an empty one might be taken for a new store.
        const QByteArray garbage = QByteArray("This is not a database.\n") + QByteArray(3000, '\x5a');
        {
            QFile f(store);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        // Listed after the file is written and before the program starts, hidden entries included,
        // so that whatever the launch leaves behind shows up as a difference.
        const QStringList before =
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLMERE_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QTemporaryDir config;
        // The configuration goes to a folder outside home, so settings files written at start-up
        // do not change the listing compared at the end.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUILLMERE_BINARY), {});
        QVERIFY(process.waitForStarted());
        QVERIFY2(process.waitForFinished(30000), "the program waited instead of ending");
        // Both checks are needed: a crash could also give a non-zero code, and a normal exit alone
        // could mean success.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
        // Qt may write its own warnings before it.
        QVERIFY2(QRegularExpression(QStringLiteral("(^|\n)Could not open the Quillmere store: "))
                     .match(stderrText)
                     .hasMatch(),
                 qPrintable(stderrText));
        QFile f(store);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
        // No side files either (no journal, no write-ahead log).
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
};

QUILLMERE_TEST_MAIN(TestShell)
#include "tst_shell.moc"
