// labels: gui
#include "app/AppState.h"
#include "app/NotesController.h"
#include "app/Preferences.h"
#include "app/ViewerBridge.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "focus/QuickCapture.h"
#include "focus/StartFocusPopover.h"
#include "library/AddResources.h"
#include "model/Clock.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/Export.h"
#include "notes/NotesEditor.h"
#include "notes/StudyPanel.h"
#include "platform/FileManager.h"
#include "platform/LinkOpener.h"
#include "platform/TextRecognition.h"
#include "shell/AppDelegate.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyCommands.h"
#include "shell/StudyWindow.h"
#include "shell/ToastView.h"
#include "support/FakeInput.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Unscoped on purpose of use: the values travel through int data columns and index the modes[]
// name arrays, so NoFocus, Soft and Lock must stay 0, 1 and 2 in the order of "no focus", "soft",
// "lock".
enum Mode { NoFocus, Soft, Lock };

// Swallows every quit request so that no test ends the process.
class QuitGuard : public QObject {
public:
    // Returning true ends the delivery of the event. The filter is installed on the application
    // object, so it sees events for every receiver in the main thread; other event types return
    // false and pass through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Quit; }
};

// A record the store refuses is still owned here, so it is deleted and null is returned. After a
// successful insert the tests never delete the resource themselves.
Resource* newResource(const QString& title, ResourceKind kind) {
    auto* r = new Resource(title, kind);
    if (!mainContext()->insert(r)) {
        delete r;
        return nullptr;
    }
    return r;
}

// Tests compare this with a count taken earlier in the same row, so records left by other rows do
// not disturb them.
int countOf(RecordType type) {
    return int(mainContext()->all(type).size());
}

// Hidden files are listed too, so a leftover dot file from an interrupted write would also show up
// in the before and after comparisons of addSnip and addSnipFails.
QStringList snipFiles() {
    return QDir(snipsFolderURL()).entryList(QDir::Files | QDir::Hidden);
}

// Closes every sheet and panel a test left open (the wrap-up sheet, the Add URL sheet, Quick Capture).
void closeDialogs() {
    // reject() takes the cancel path of each dialog. The events that closing posts are then
    // processed at the end, before cleanup() goes on to reset the state.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    }
    QuickCapture::shared().close();
    QCoreApplication::processEvents();
}

// No toast reads as an empty string, so one comparison can cover both the absence of a toast and
// its text, as mayQuit does with its proceeds column.
QString toastText() {
    return AppState::shared().toast().value_or(ToastMessage{}).text;
}

} // namespace

// One QuillmereApp and its window serve the whole run, while init() and cleanup() run around every
// data row. The outside world is replaced by the fake members, which the tests both steer (answer,
// text, holdRequests) and read back (opened, revealed, images). State that lives in singletons,
// such as AppState, FocusEngine and Preferences, has to be put back between rows, or one row's
// session or toast would decide the next row's result.
class TestAppState : public QObject {
    Q_OBJECT
    std::unique_ptr<QuillmereApp> m_app;
    QuitGuard m_guard;
    // The time the application sees through Clock. The hook reads this member at each call, so a
    // test moves time by assigning to it, and it stands still otherwise. Real timers, such as
    // those behind toasts, are not affected.
    QDateTime m_now;
    FakeLinkOpener m_links;
    FakeFileManager m_files;
    FakeTextRecognizer m_recognizer;
    int m_pdfPicks = 0;
    int m_exportPicks = 0;
    // The grace deadline that init() sets for each row. Finding it unchanged afterwards shows that
    // an operation granted no grace period.
    const QDateTime m_distantPast = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

    // NoFocus starts nothing, so data rows can pass their mode straight through. The resource may
    // be null, which starts a session without one.
    void startFocus(Mode mode, Resource* resource) {
        if (mode == NoFocus) return;
        FocusEngine::shared().start(QStringLiteral("Read chapter 2"), nullptr, resource,
                                    mode == Lock ? FocusMode::lock : FocusMode::softShield);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        // Several tests use hasChanges() to tell whether an operation saved the store. An autosave
        // in between would clear the pending change and make that answer meaningless.
        mainContext()->setAutosaveEnabled(false);
        qApp->installEventFilter(&m_guard);
        Clock::setNowForTesting([this] { return m_now; });
        m_app = std::make_unique<QuillmereApp>();
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
        // The hooks are given plain pointers to members of this object, so cleanupTestCase() sets
        // them back to null before the members are destroyed.
        setLinkOpenerForTesting(&m_links);
        setFileManagerForTesting(&m_files);
        setTextRecognizerForTesting(&m_recognizer);
        // Both fake pickers count the request and return an empty result, so a command can be
        // shown to reach its picker without a real dialog blocking the run.
        setPDFPickerForTesting([this] {
            ++m_pdfPicks;
            return QList<QUrl>();
        });
        setExportFolderPickerForTesting([this] {
            ++m_exportPicks;
            return QString();
        });
    }

    // The hooks are withdrawn while the members they point to or capture still exist. The clock
    // goes last, after the application object, so code that runs during its destruction still
    // reads the test time.
    void cleanupTestCase() {
        setPDFPickerForTesting({});
        setExportFolderPickerForTesting({});
        setLinkOpenerForTesting(nullptr);
        setFileManagerForTesting(nullptr);
        setTextRecognizerForTesting(nullptr);
        m_app.reset();
        Clock::setNowForTesting({});
    }

    void init() {
        // A fixed UTC time makes expected times exact: a grace period of 8 seconds must end at
        // 10:00:08, with no tolerance.
        m_now = QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt::UTC);
        m_links.opened.clear();
        m_links.answer = true;
        m_files.revealed.clear();
        m_recognizer.text.clear();
        m_recognizer.holdRequests = false;
        m_recognizer.images.clear();
        m_pdfPicks = m_exportPicks = 0;
        // The keys are removed rather than written, because noteTyping has rows where nothing is
        // stored. Rows of lockGate and noteTyping change these two settings, and the change would
        // otherwise carry over.
        Preferences::shared().settings().remove(QStringLiteral("studyPanelOpen"));
        Preferences::shared().settings().remove(QStringLiteral("autoPauseOnTyping"));
        AppState::shared().resetForTesting();
        FocusEngine::shared().setGraceUntil(m_distantPast);
    }

    void cleanup() {
        // The session ends before the dialogs are closed, because ending one can bring up the
        // wrap-up sheet, which closeDialogs() then rejects.
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        closeDialogs();
        m_recognizer.finish(QString());
        AppState::shared().resetForTesting();
        // Asks for this event type by name, so objects handed to deleteLater() during the row are
        // gone before the next row starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A newer toast replaces the older at once; only the newest one's full duration clears it.
    void toastReplacement() {
        AppState& app = AppState::shared();
        constexpr int duration = 1000;
        app.setToastDurationForTesting(duration);
        QSignalSpy spy(&app, &AppState::toastChanged);
        app.showToast(QStringLiteral("First"), QStringLiteral("lock.fill"));
        const QUuid first = app.toast()->id;
        // With a duration of 1000 ms, the next two toasts appear at about 500 ms, while the first
        // one's timer still has half its time to run.
        QTest::qWait(duration / 2); // halfway: waits for the absence of the first's expiry
        app.showToast(QStringLiteral("First"), QStringLiteral("lock.fill"));
        QElapsedTimer since;
        since.start();
        // Each showToast() has announced itself, although both toasts carry the same text and
        // symbol.
        QCOMPARE(spy.count(), 2);
        QVERIFY(app.toast()->id != first); // the same text is still a new toast
        app.showToast(QStringLiteral("Second"), QStringLiteral("translate"));
        QCOMPARE(app.toast()->text, QStringLiteral("Second"));
        QCOMPARE(m_app->window()->root()->toast()->text(), QStringLiteral("Second"));
        // The first toast's deadline passes; the newest stays.
        QTest::qWait(duration * 7 / 10); // waits for the absence of an expiry on the first's deadline
        // The clock now stands at about 1200 ms: past the first toast's deadline of 1000 ms and
        // before the newest one's at 1500 ms. A timer that was not restarted would have cleared
        // the toast by now.
        QVERIFY(app.toast());
        QTRY_VERIFY_WITH_TIMEOUT(!app.toast(), 4 * duration);
        // The newest toast must have had its own full duration, counted from the replacement. The
        // tenth of slack allows for coarse timers, which may fire a little early.
        QVERIFY2(since.elapsed() >= duration * 9 / 10, qPrintable(QString::number(since.elapsed())));
        // Three toasts shown and one cleared. A fifth signal would mean that a replaced toast had
        // also announced its expiry.
        QCOMPARE(spy.count(), 4);
    }

    void captureStoresTrimmedTextWithContextAndSession_data() {
        QTest::addColumn<int>("context"); // 0 nothing open, 1 a PDF at page index 12, 2 a PDF without anchor
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: no capture
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("anchorKind");
        QTest::addColumn<double>("anchorValue");
        QTest::newRow("whitespace only") << 1 << false << " \n\t  \n"
                                         << ""
                                         << ""
                                         << "" << 0.0;
        // Page anchors count from 0 and labels from 1, so index 12 is stored as 12.0 and shown as
        // p.13.
        QTest::newRow("word trimmed, page label") << 1 << false << "  word \n"
                                                  << "word"
                                                  << "Chapter · p.13"
                                                  << "page" << 12.0;
        // Without an anchor the label falls back to the title, the anchor kind is empty and the
        // value is 0.
        QTest::newRow("no anchor: title alone") << 2 << true << "idea"
                                                << "idea"
                                                << "Chapter"
                                                << "" << 0.0;
        // A capture needs no open resource: the label and the resource stay empty, and the item is
        // still tied to the running session.
        QTest::newRow("nothing open, running session") << 0 << true << "idea"
                                                       << "idea"
                                                       << ""
                                                       << "" << 0.0;
    }
    void captureStoresTrimmedTextWithContextAndSession() {
        QFETCH(int, context);
        QFETCH(bool, session);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, label);
        QFETCH(QString, anchorKind);
        QFETCH(double, anchorValue);
        AppState& app = AppState::shared();
        // The resource is created even in rows that do not open it, so those rows also show that a
        // capture is not attached to a resource that merely exists.
        Resource* pdf = newResource(QStringLiteral("Chapter"), ResourceKind::pdf);
        if (context > 0) app.open(pdf);
        // This must come after open(), which brings a new bridge for a newly opened resource; a
        // function set on the earlier bridge would not be asked.
        if (context == 1)
            app.bridge()->currentAnchor = [] { return std::optional<Anchor>(Anchor::page(12)); };
        startFocus(session ? Soft : NoFocus, nullptr);
        // Null in rows without a session. The later comparison with item->session() then checks
        // that the capture is tied to none.
        FocusSession* running = FocusEngine::shared().session();
        const int before = countOf(RecordType::CaptureItem);

        CaptureItem* item = app.capture(text, CaptureKind::lookup);
        // Text that is blank after trimming gives a null result and leaves no record behind.
        if (stored.isEmpty()) {
            QVERIFY(!item);
            QCOMPARE(countOf(RecordType::CaptureItem), before);
            return;
        }
        QVERIFY(item);
        QCOMPARE(countOf(RecordType::CaptureItem), before + 1);
        QCOMPARE(item->text(), stored);
        QCOMPARE(item->kindRaw(), QStringLiteral("lookup"));
        QCOMPARE(item->contextLabel(), label);
        QCOMPARE(item->anchorKind(), anchorKind);
        QCOMPARE(item->anchorValue(), anchorValue);
        QCOMPARE(item->resource(), context > 0 ? pdf : nullptr);
        QCOMPARE(item->session(), running);
        // capture() itself is silent. The "Saved for later" toast seen in lockGate belongs to
        // openLink().
        QVERIFY(!app.toast());
    }

    // Every operation and menu command, with no focus session, a soft session and Lock, from the Library
    // and from the Workspace.
    void lockGate_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("workspace");
        // The first eight entries are direct calls on AppState. The rest are titles of menu
        // commands that lockGate() looks up by this exact text, so a renamed command, or three
        // dots in place of the ellipsis character, fails the lookup.
        const QStringList ops{
            "open other",
            "open same",
            "backToLibrary",
            "openLink https",
            "openLink mailto",
            "openLink file",
            "openLink javascript",
            "revealInFinder",
            "Add YouTube or Web URL…",
            "Start / End Focus",
            "Add PDF…",
            "Export Markdown…",
            "Snip into Notes",
            "Toggle Study Panel",
            "Translate Selection",
            "Insert Page / Timestamp Anchor",
            "Quick Capture",
        };
        const char* modes[] = {"no focus", "soft", "lock"};
        // 17 operations in 3 modes from 2 places make 102 rows.
        for (const QString& op : ops) {
            for (int mode : {NoFocus, Soft, Lock}) {
                for (bool workspace : {false, true}) {
                    QTest::addRow("%s · %s · %s", qPrintable(op), modes[mode],
                                  workspace ? "Workspace" : "Library")
                        << op << mode << workspace;
                }
            }
        }
    }
    // Each branch runs one operation, checks its direct effect and fills in the toast it expects.
    // The checks after the branches then cover what the operations have in common: the toast, and
    // that no stray capture was made.
    void lockGate() {
        QFETCH(QString, op);
        QFETCH(int, mode);
        QFETCH(bool, workspace);
        AppState& app = AppState::shared();
        FocusEngine& focus = FocusEngine::shared();
        Resource* a = newResource(QStringLiteral("Alpha"), ResourceKind::pdf);
        Resource* b = newResource(QStringLiteral("Beta"), ResourceKind::pdf);
        if (workspace) app.open(a);
        // The session belongs to Alpha in Library rows too, where the test has not opened it. That
        // is why opening Alpha from the Library during Lock still counts as a switch and is
        // refused.
        startFocus(Mode(mode), a);
        const bool locked = mode == Lock;
        QCOMPARE(focus.isLocked(), locked);
        FocusSession* session = focus.session();
        ViewerBridge* bridge = app.bridge();
        // The bridge is filled after open() and before the operation, so that commands which need
        // a position or a selection have one. Page index 11 reads as page 12.
        bridge->currentAnchor = [] { return std::optional<Anchor>(Anchor::page(11)); };
        bridge->setSelectedText(QStringLiteral("viewer words"));
        Resource* const before = app.openResource();
        const bool panelBefore = Preferences::shared().studyPanelOpen();
        const int captures = countOf(RecordType::CaptureItem);
        // The unsaved note is a probe. Leaving the Workspace saves the store, so hasChanges()
        // tells afterwards whether an operation really went through backToLibrary().
        a->setNotes(QStringLiteral("unsaved"));
        QVERIFY(mainContext()->hasChanges());
        // A failing QVERIFY2 returns from the lambda alone and the branch runs on, but the row is
        // already marked as failed.
        auto command = [this, &op] {
            QAction* action = m_app->commands()->action(op);
            QVERIFY2(action, qPrintable(op));
            action->trigger();
        };
        const QString lockSymbol = QStringLiteral("lock.fill");
        QString toast, symbol; // expected toast; empty: none
        // A new Lookup Later capture holding the link, in the context of the open resource.
        auto parked = [&](const QString& link) {
            const auto found = mainContext()->fetch<CaptureItem>([&](const CaptureItem* c) {
                return c->text() == link && c->kindRaw() == QLatin1String("lookup") &&
                       c->resource() == before;
            });
            // Both halves are needed. The count shows that exactly one capture was added, and the
            // search shows that one with this link and context exists; the search alone could be
            // satisfied by an item from an earlier row.
            return countOf(RecordType::CaptureItem) == captures + 1 && !found.isEmpty();
        };

        if (op == "open other" || op == "open same") {
            Resource* target = op == "open other" ? b : a;
            app.open(target);
            // Lock permits just one case: opening the resource that is already open. Alpha from
            // the Workspace passes, while Beta from anywhere and Alpha from the Library are
            // refused.
            const bool refused = locked && !(workspace && target == a);
            if (refused) {
                toast = QStringLiteral("End Focus to switch resources");
                symbol = lockSymbol;
                QCOMPARE(app.openResource(), before);
            } else {
                QCOMPARE(app.openResource(), target);
            }
            // The bridge object is kept when the call was refused or the resource was already
            // open, and replaced on a real switch. Its identity therefore shows whether the
            // viewer's state survived.
            QCOMPARE(app.bridge() == bridge, refused || (workspace && target == a));
        } else if (op == "backToLibrary") {
            app.backToLibrary();
            if (locked) {
                toast = QStringLiteral("The Library is hidden during Lock");
                symbol = lockSymbol;
                QCOMPARE(app.openResource(), before);
                // A refused call must not save either, so the pending note is still there.
                QVERIFY(mainContext()->hasChanges());
            } else {
                // Going back closes the resource and saves. The same holds when the Library is
                // already showing.
                QVERIFY(!app.openResource());
                QVERIFY(!mainContext()->hasChanges());
            }
        } else if (op.startsWith("openLink")) {
            // Two schemes that are passed on to the desktop and two that are refused, each with a
            // full link, so that query and fragment can be checked to arrive unchanged.
            const QString link = op == "openLink https" ? QStringLiteral("https://example.com/page?q=1#part")
                                 : op == "openLink mailto" ? QStringLiteral("mailto:tutor@example.com")
                                 : op == "openLink file"   ? QStringLiteral("file:///etc/passwd")
                                                           : QStringLiteral("javascript:alert(1)");
            const bool safe = op == "openLink https" || op == "openLink mailto";
            app.openLink(QUrl(link));
            // During Lock the scheme makes no difference: even the file and javascript links are
            // parked as captures, and the opener is not called.
            if (locked) {
                toast = QStringLiteral("Saved for later");
                symbol = QStringLiteral("arrow.uturn.down.circle");
                QVERIFY(parked(link));
                QVERIFY(m_links.opened.isEmpty());
                QCOMPARE(focus.graceUntil(), m_distantPast);
            } else if (safe) {
                QCOMPARE(m_links.opened, QList<QUrl>{QUrl(link)});
                // Handing a link to another application grants 8 seconds of grace from the current
                // test time, here until 10:00:08.
                QCOMPARE(focus.graceUntil(), m_now.addSecs(8));
                QCOMPARE(countOf(RecordType::CaptureItem), captures);
            } else {
                toast = QStringLiteral("This link can’t be opened");
                symbol = QStringLiteral("exclamationmark.triangle.fill");
                QVERIFY(m_links.opened.isEmpty());
                QCOMPARE(focus.graceUntil(), m_distantPast);
            }
        } else if (op == "revealInFinder") {
            const bool asked =
                app.revealInFinder(QStringLiteral("/tmp/Alpha/Alpha.md"), QStringLiteral("Opens after Lock"));
            // The return value says whether the file manager was asked. The second argument is the
            // text of the toast shown when Lock prevents it.
            QCOMPARE(asked, !locked);
            if (locked) {
                toast = QStringLiteral("Opens after Lock");
                symbol = lockSymbol;
                QVERIFY(m_files.revealed.isEmpty());
                QCOMPARE(focus.graceUntil(), m_distantPast);
            } else {
                QCOMPARE(m_files.revealed, QStringList{QStringLiteral("/tmp/Alpha/Alpha.md")});
                QCOMPARE(focus.graceUntil(), m_now.addSecs(8));
            }
        } else if (op == "Add YouTube or Web URL…") {
            command();
            // The Add URL sheet belongs to the Library, so the command has to leave the Workspace
            // first. During Lock it meets the same refusal as backToLibrary() and the sheet stays
            // closed.
            if (locked) {
                toast = QStringLiteral("The Library is hidden during Lock");
                symbol = lockSymbol;
                QCOMPARE(app.openResource(), before);
                QVERIFY(!app.showAddURL());
            } else {
                QVERIFY(!app.openResource());
                QVERIFY(app.showAddURL());
                QVERIFY(!mainContext()->hasChanges()); // left the Workspace through backToLibrary
            }
        } else if (op == "Start / End Focus") {
            // The spy counts changes of the popover flag: one when it is shown and one when it
            // closes.
            QSignalSpy popoverSpy(&app, &AppState::showFocusPopoverChanged);
            command();
            if (locked) {
                toast = QStringLiteral("Hold End Focus for 3 seconds to leave Lock");
                symbol = lockSymbol;
                // The menu command cannot end a locked session; it only shows how to leave it.
                QCOMPARE(focus.session(), session);
            } else if (mode == Soft) {
                // A soft session ends at once and is handed to the wrap-up. The record outlives
                // its time as the current session, so its end time can still be read from the
                // pointer.
                QVERIFY(!focus.session());
                QCOMPARE(app.wrapUpSession(), session);
                QVERIFY(session->endedAt().has_value());
            } else if (workspace) {
                StartFocusPopover* popover = nullptr;
                // The popup may appear only after events have been processed, so the check is
                // repeated until it is the active one.
                QTRY_VERIFY((popover = qobject_cast<StartFocusPopover*>(QApplication::activePopupWidget())));
                popover->close(); // shown, then closed
                QTRY_COMPARE(popoverSpy.count(), 2);
                QVERIFY(!app.showFocusPopover());
            } else {
                // Without an open resource or a session the command does nothing, and the flag is
                // not touched.
                QCOMPARE(popoverSpy.count(), 0);
            }
        } else if (op == "Add PDF…") {
            command();
            // The picker is reached from the Library and the Workspace alike, unless Lock refuses
            // before any dialog opens.
            QCOMPARE(m_pdfPicks, locked ? 0 : 1);
            if (locked) {
                toast = QStringLiteral("The Library is hidden during Lock");
                symbol = lockSymbol;
            }
        } else if (op == "Export Markdown…") {
            command();
            // The expectation depends on the open resource and not on the mode: exporting the
            // notes at hand stays possible during Lock.
            QCOMPARE(m_exportPicks, workspace ? 1 : 0);
        } else if (op == "Snip into Notes") {
            command();
            // Snipping likewise needs an open resource and is not held back by Lock.
            QCOMPARE(app.bridge()->isSnipping(), workspace);
        } else if (op == "Toggle Study Panel") {
            command();
            // From the Library the stored setting must stay as it was. Comparing with panelBefore
            // avoids relying on a particular default.
            QCOMPARE(Preferences::shared().studyPanelOpen(), workspace ? !panelBefore : panelBefore);
        } else if (op == "Translate Selection") {
            command();
            if (workspace) {
                QVERIFY(app.translation());
                QCOMPARE(app.translation()->text, QStringLiteral("viewer words"));
            } else {
                QVERIFY(!app.translation());
                toast = QStringLiteral("Open a resource to translate");
                symbol = QStringLiteral("translate");
            }
        } else if (op == "Insert Page / Timestamp Anchor") {
            command();
            // Index 11 becomes "[p.12] ", with a trailing space, and goes straight after the
            // existing text. In the Library nothing is inserted, although the bridge could give a
            // position.
            QCOMPARE(a->notes(), workspace ? QStringLiteral("unsaved[p.12] ") : QStringLiteral("unsaved"));
        } else if (op == "Quick Capture") {
            command();
            QVERIFY(QuickCapture::shared().panel);
        } else {
            QFAIL(qPrintable(op));
        }

        // Rows that expect no toast check for its absence too, so a command that works but also
        // shows a message fails here.
        if (toast.isEmpty()) {
            QVERIFY2(!app.toast(), qPrintable(toastText()));
        } else {
            QVERIFY(app.toast());
            QCOMPARE(app.toast()->text, toast);
            QCOMPARE(app.toast()->symbol, symbol);
        }
        // A link parked during Lock is the one case that may add a capture. For it, the exact
        // count was already checked by parked().
        if (!op.startsWith("openLink") || !locked) QVERIFY(countOf(RecordType::CaptureItem) == captures);
    }

    void mayQuit_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("proceeds");
        const QList<std::pair<const char*, QuitSource>> sources{
            {"key press", QuitSource::KeyPress}, {"menu", QuitSource::Menu},       {"tray", QuitSource::Tray},
            {"signal", QuitSource::Signal},      {"session", QuitSource::Session},
        };
        const char* modes[] = {"no focus", "soft", "lock"};
        for (const auto& [name, source] : sources) {
            // Of the 15 rows, only the key press during Lock is refused. The other sources proceed
            // even then.
            for (int mode : {NoFocus, Soft, Lock})
                QTest::addRow("%s · %s", name, modes[mode])
                    << int(source) << mode << !(source == QuitSource::KeyPress && mode == Lock);
        }
    }
    void mayQuit() {
        QFETCH(int, source);
        QFETCH(int, mode);
        QFETCH(bool, proceeds);
        startFocus(Mode(mode), nullptr);
        FocusSession* session = FocusEngine::shared().session();
        QCOMPARE(AppState::shared().mayQuit(QuitSource(source)), proceeds);
        QCOMPARE(toastText(),
                 proceeds ? QString() : QStringLiteral("Hold End Focus for 3 seconds to leave Lock"));
        // Asking is free of side effects on the session: neither a granted nor a refused quit ends
        // it.
        QCOMPARE(FocusEngine::shared().session(), session);
    }

    // Every road to Quit Quillmere, typed or clicked on the test display: during Lock a quit that comes from
    // a key press is refused whichever road it takes, a click or a call with no input event proceeds. A
    // granted quit saves the store (the test process itself is kept alive by the guard). Lock without the
    // kiosk (a Wayland session) keeps the menu bar, so File can be opened by keys there.
    void quitCommand_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("kiosk");
        QTest::addColumn<bool>("quits");
        // The rows that use the menu during Lock have kiosk set to false, since they need a menu
        // bar to open.
        QTest::newRow("Ctrl+Q · lock") << "shortcut" << int(Lock) << true << false;
        QTest::newRow("Ctrl+Q · lock without kiosk") << "shortcut" << int(Lock) << false << false;
        QTest::newRow("Ctrl+Q · soft") << "shortcut" << int(Soft) << true << true;
        QTest::newRow("Ctrl+Q · no focus") << "shortcut" << int(NoFocus) << true << true;
        QTest::newRow("Alt+F, arrows, Enter · lock") << "menu keys" << int(Lock) << false << false;
        QTest::newRow("Alt+F, arrows, Enter · soft") << "menu keys" << int(Soft) << true << true;
        // What counts is the input that triggers the action, not how the menu was opened. Opened
        // by keys and clicked, the quit proceeds; opened by a click and confirmed with Enter, it
        // is refused.
        QTest::newRow("menu clicked · lock") << "menu click" << int(Lock) << false << true;
        QTest::newRow("menu opened by keys, item clicked · lock")
            << "keys then click" << int(Lock) << false << true;
        QTest::newRow("menu opened by click, Enter · lock")
            << "click then Enter" << int(Lock) << false << false;
        QTest::newRow("no input event · lock") << "trigger" << int(Lock) << true << true;
        // A key that happens to be down is not enough for a refusal. The quit is triggered from a
        // timer, outside the handling of the key press, so it proceeds.
        QTest::newRow("timer while a key is held · lock") << "timer after key" << int(Lock) << true << true;
    }
    void quitCommand() {
        using namespace QuillmereTest;
        QFETCH(QString, how);
        QFETCH(int, mode);
        QFETCH(bool, kiosk);
        QFETCH(bool, quits);
        QVERIFY(fakeInputAvailable());
        StudyWindow* window = m_app->window();
        window->show();
        window->activateWindow();
        // The faked keys go through the display to whichever window is active, so typing before
        // activation could miss the study window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        Resource* r = newResource(QStringLiteral("Quit test"), ResourceKind::pdf);
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        // The session type is faked only while the focus session starts, and put back right
        // afterwards so that later rows see the real environment.
        if (!kiosk) qputenv("XDG_SESSION_TYPE", "wayland");
        startFocus(Mode(mode), r);
        // A null value means that the variable was not set at all, which differs from set but
        // empty, so it is removed instead of being written back.
        if (!kiosk && session.isNull())
            qunsetenv("XDG_SESSION_TYPE");
        else if (!kiosk)
            qputenv("XDG_SESSION_TYPE", session);
        // Confirms that faking the session type had its effect. Otherwise the rows without the
        // kiosk would silently test the other case.
        if (mode == Lock) QCOMPARE(FocusEngine::shared().lock()->isEngaged(), kiosk);
        AppState::shared().resetForTesting(); // the no-kiosk toast
        // The pending note shows the outcome: a granted quit saves it, a refused one leaves it
        // unsaved.
        r->setNotes(QStringLiteral("pending"));
        QVERIFY(mainContext()->hasChanges());
        QAction* quit = m_app->commands()->action(QStringLiteral("Quit Quillmere"));
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        QMenuBar* bar = window->menuBar();
        QMenu* file = bar->actions().first()->menu();
        QVERIFY(file && file->actions().contains(quit));
        // Opens File as a user would and walks down to Quit. The checks inside return from the
        // lambda alone, which is why the test looks at currentTestFailed() further down.
        auto openByKeys = [&] {
            fakeChord({Keysym::AltL, Keysym::f});
            QTRY_VERIFY(file->isVisible());
            // Down from the first item to Quit, the last one.
            int steps = 0;
            // Counts the entries the arrow keys stop at before Quit, leaving out separators and
            // disabled items. With four such entries, the highlight starts on the first and four
            // presses of Down reach Quit.
            for (QAction* a : file->actions())
                if (!a->isSeparator() && a != quit && a->isEnabled()) ++steps;
            for (int i = 0; i < steps; ++i)
                fakeChord({Keysym::Down});
            // Makes sure that the walk ended on Quit, so that Enter does not trigger a
            // neighbouring command.
            QTRY_COMPARE(file->activeAction(), quit);
        };
        auto openByClick = [&] {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().first()).center());
            QTRY_VERIFY(file->isVisible());
            // Waits until the popup is really on screen, because the next step clicks at a
            // position inside it.
            QVERIFY(QTest::qWaitForWindowExposed(file));
        };
        auto clickQuit = [&] {
            QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(quit).center());
        };
        auto pressEnter = [&] {
            // A menu opened by a click need not have Quit highlighted. This only moves the
            // highlight; the Enter key that follows is what triggers the action.
            file->setActiveAction(quit);
            fakeChord({Keysym::Return});
        };
        if (how == "shortcut") {
            fakeChord({Keysym::ControlL, Keysym::q});
        } else if (how == "menu keys") {
            openByKeys();
            fakeChord({Keysym::Return});
        } else if (how == "menu click") {
            openByClick();
            clickQuit();
        } else if (how == "keys then click") {
            openByKeys();
            clickQuit();
        } else if (how == "click then Enter") {
            openByClick();
            pressEnter();
        } else if (how == "timer after key") {
            // The key is held down while the timer runs.
            struct KeyWatch : QObject {
                bool pressed = false;
                bool eventFilter(QObject*, QEvent* e) override {
                    // The faked key arrives through the display at some later moment, so the
                    // filter records when the application has really received it. It returns false
                    // to let the key go on to its receiver.
                    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_A)
                        pressed = true;
                    return false;
                }
            } watch;
            qApp->installEventFilter(&watch);
            // Pressed without a release, so that the key is still down when the timer fires.
            fakeKey(Keysym::a, true);
            syncFakeInput();
            QTRY_VERIFY(watch.pressed);
            qApp->removeEventFilter(&watch);
            bool triggered = false;
            // The timer runs the trigger from the event loop, and the flag keeps the test from
            // releasing the key before that has happened.
            QTimer::singleShot(0, quit, [&] {
                quit->trigger();
                triggered = true;
            });
            QTRY_VERIFY(triggered);
            // The release matters to later rows too, as the display would otherwise go on treating
            // the key as held.
            fakeKey(Keysym::a, false);
        } else {
            quit->trigger();
        }
        // A failed check inside a helper lambda does not stop the test function by itself. Without
        // this line the checks below would add misleading failures.
        if (QTest::currentTestFailed()) return; // a menu that did not open
        QTRY_VERIFY(!file->isVisible());
        QCoreApplication::processEvents();
        // Saved exactly when the quit was granted.
        QCOMPARE(!mainContext()->hasChanges(), quits);
        QCOMPARE(toastText(),
                 quits ? QString() : QStringLiteral("Hold End Focus for 3 seconds to leave Lock"));
        // Neither outcome ends the session: Lock is still on after a granted quit, because the
        // guard keeps the process running.
        QCOMPARE(FocusEngine::shared().isLocked(), mode == Lock);
    }

    void noteTyping_data() {
        QTest::addColumn<QString>("kind");
        // An invalid variant leaves the setting unstored, so the default applies; the rows that
        // expect a pause show that the default is on.
        QTest::addColumn<QVariant>("autoPause"); // invalid: not stored
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("then"); // "", "switch" or "library" before the resume is due
        QTest::addColumn<int>("pauses");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("pdf") << "pdf" << QVariant() << true << "" << 0 << false;
        QTest::newRow("web") << "web" << QVariant() << true << "" << 0 << false;
        QTest::newRow("video, stored false") << "youtube" << QVariant(false) << true << "" << 0 << false;
        QTest::newRow("video, not a Boolean counts as on")
            << "youtube" << QVariant(QStringLiteral("no")) << true << "" << 1 << true;
        // A video that the learner paused is not paused again, and typing must not start it later
        // either.
        QTest::newRow("video paused by the learner") << "youtube" << QVariant() << false << "" << 0 << false;
        QTest::newRow("video playing") << "youtube" << QVariant() << true << "" << 1 << true;
        QTest::newRow("switched to another video")
            << "youtube" << QVariant() << true << "switch" << 1 << false;
        QTest::newRow("back to the Library") << "youtube" << QVariant() << true << "library" << 1 << false;
    }
    // Two keystrokes are reported half a delay apart, then the resource is kept, switched or
    // closed before the resume is due. The counters show which bridge, if any, was told to play.
    void noteTyping() {
        QFETCH(QString, kind);
        QFETCH(QVariant, autoPause);
        QFETCH(bool, playing);
        QFETCH(QString, then);
        QFETCH(int, pauses);
        QFETCH(bool, resumes);
        AppState& app = AppState::shared();
        constexpr int delay = 300;
        app.setTypingResumeForTesting(delay);
        if (autoPause.isValid())
            Preferences::shared().settings().setValue(QStringLiteral("autoPauseOnTyping"), autoPause);
        Resource* r = newResource(QStringLiteral("Talk"), *fromRaw<ResourceKind>(kind));
        app.open(r);
        ViewerBridge* bridge = app.bridge();
        int paused = 0, played = 0, playedElsewhere = 0;
        bridge->setIsPlaying(playing);
        // The fake player reports itself as stopped, as a real one would. The second keystroke
        // therefore finds nothing playing, and the expected number of pauses stays at 1.
        bridge->pause = [&paused, bridge] {
            ++paused;
            bridge->setIsPlaying(false);
        };
        bridge->play = [&played] { ++played; };

        app.noteTyping();
        QTest::qWait(delay / 2); // halfway: waits for the absence of a resume
        // With a delay of 300 ms, the second keystroke comes at about 150 ms and moves the resume
        // from 300 ms to about 450 ms.
        app.noteTyping();        // the resume is due a full delay after the last keystroke
        QElapsedTimer since;
        since.start();
        QCOMPARE(paused, pauses);
        if (then == "switch") {
            app.open(newResource(QStringLiteral("Other talk"), ResourceKind::youtube));
            // The new bridge gets its own counter, so a late resume is noticed whether it reaches
            // the old video or the new one.
            app.bridge()->play = [&playedElsewhere] { ++playedElsewhere; };
        } else if (then == "library") {
            app.backToLibrary();
            app.bridge()->play = [&playedElsewhere] { ++playedElsewhere; };
        }
        if (resumes) {
            QTRY_COMPARE_WITH_TIMEOUT(played, 1, 10 * delay);
            // At least 270 ms must have passed since the second keystroke. A resume still timed
            // from the first one would come after about 150 ms.
            QVERIFY2(since.elapsed() >= delay * 9 / 10, qPrintable(QString::number(since.elapsed())));
            // Once the video plays again, the automatic pause is forgotten, so it cannot lead to a
            // second resume.
            QVERIFY(!app.autoPausedForTesting());
        } else {
            // Twice the delay, 600 ms, is well past the moment at which a wrongly kept resume
            // would fire.
            QTest::qWait(2 * delay); // waits for the absence of a resume
            QCOMPARE(played, 0);
        }
        QCOMPARE(playedElsewhere, 0);
    }

    void notesInsert_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hiddenEditor");
        QTest::addColumn<QString>("expected");
        // The rows fix the newline rule for notes that are not edited on screen: text that ends in
        // a newline starts on a line of its own, so "abc" gets a break in front of the quote,
        // while empty notes and notes that already end in a newline get none. Inline text is
        // simply appended.
        QTest::newRow("mid-line, inline") << "abc"
                                          << "[p.2] " << false << "abc[p.2] ";
        QTest::newRow("mid-line, block") << "abc"
                                         << "> quote\n"
                                         << false << "abc\n> quote\n";
        QTest::newRow("empty notes, block") << ""
                                            << "> quote\n"
                                            << false << "> quote\n";
        QTest::newRow("notes end in newline, block") << "abc\n"
                                                     << "> quote\n"
                                                     << false << "abc\n> quote\n";
        QTest::newRow("notes end in newline, inline") << "abc\n"
                                                      << "[1:05] " << false << "abc\n[1:05] ";
        QTest::newRow("editor off screen, block") << "abc"
                                                  << "> quote\n"
                                                  << true << "abc\n> quote\n";
    }
    void notesInsert() {
        QFETCH(QString, notes);
        QFETCH(QString, text);
        QFETCH(bool, hiddenEditor);
        QFETCH(QString, expected);
        Resource* r = newResource(QStringLiteral("Notes"), ResourceKind::pdf);
        r->setNotes(notes);
        std::unique_ptr<NotesEditor> editor;
        // The editor is built but never shown. It registers itself as the text view, and the
        // insertion must still follow the rule for stored notes rather than go to its caret.
        if (hiddenEditor) editor = std::make_unique<NotesEditor>(r, [] {});
        QCOMPARE(bool(AppState::shared().notes()->textView), hiddenEditor);
        AppState::shared().notes()->insert(text, r);
        QCOMPARE(r->notes(), expected);
    }

    // On screen, the editor takes the insertion at its selection, adds no newline and reports no typing.
    void notesInsertIntoEditor() {
        // The same controller as in notesInsert, but with a visible editor.
        Resource* r = newResource(QStringLiteral("Notes"), ResourceKind::pdf);
        r->setNotes(QStringLiteral("alpha beta gamma"));
        int typed = 0;
        NotesEditor editor(r, [&typed] { ++typed; });
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        NotesController* notes = AppState::shared().notes();
        QCOMPARE(notes->textView.data(), &editor);
        QTextCursor c = editor.textCursor();
        // "alpha " takes positions 0 to 5, so 6 to 10 selects "beta", which the insertion then
        // replaces.
        c.setPosition(6);
        c.setPosition(10, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("beta"));
        notes->insert(QStringLiteral("[p.3]"), r);
        QCOMPARE(r->notes(), QStringLiteral("alpha [p.3] gamma"));
        editor.moveCursor(QTextCursor::End);
        notes->insert(QStringLiteral("> quote\n"), r);
        // Off screen this quote would have been moved to a new line. At the caret it goes exactly
        // where the learner left it, so it follows "gamma" directly.
        QCOMPARE(r->notes(), QStringLiteral("alpha [p.3] gamma> quote\n"));
        // Neither insertion counted as typing. If it did, inserting an anchor could pause the
        // video through noteTyping().
        QCOMPARE(typed, 0);
        QVERIFY(!notes->isInserting());
        // A real keystroke is still reported, so the suppression did not outlast the insertions.
        QTest::keyClicks(&editor, QStringLiteral("x"));
        QCOMPARE(typed, 1);
        QCOMPARE(r->notes(), QStringLiteral("alpha [p.3] gamma> quote\nx"));
    }

    // The limit counts characters as a reader sees them, not UTF-16 units. Four characters take 1
    // + 2 + 4 + 4 = 11 units, so the 5000 that are kept make 13,750 units, and none of them may be
    // cut in half.
    void translateCutsAt5000CharactersAndRefusesBlank() {
        AppState& app = AppState::shared();
        // Four characters of 1, 2, 4 and 4 UTF-16 units.
        const QStringList characters{QStringLiteral("a"), QStringLiteral("e\u0301"), QStringLiteral("🇫🇷"),
                                     QStringLiteral("👍🏽")};
        QString text, expected;
        for (int i = 0; i < 6000; ++i) {
            text += characters[i % 4];
            if (i < 5000) expected += characters[i % 4];
        }
        QSignalSpy spy(&app, &AppState::translationChanged);
        // The blanks around the text are trimmed before the limit is applied. Otherwise the three
        // leading ones would use up part of the 5000.
        app.translate(QStringLiteral(" \n ") + text + QStringLiteral("\n"));
        QVERIFY(app.translation());
        QCOMPARE(app.translation()->text.size(), expected.size());
        QCOMPARE(app.translation()->text, expected);
        QCOMPARE(spy.count(), 1);

        const QUuid id = app.translation()->id;
        app.translate(QStringLiteral("  \n\t "));
        QCOMPARE(toastText(), QStringLiteral("Select some text to translate"));
        QCOMPARE(app.toast()->symbol, QStringLiteral("translate"));
        // A blank request leaves the earlier translation in place and announces no change.
        QCOMPARE(app.translation()->id, id);
        QCOMPARE(spy.count(), 1);
    }

    void translateSelection() {
        AppState& app = AppState::shared();
        // A selection alone is not enough: with no resource open the request is refused.
        app.bridge()->setSelectedText(QStringLiteral("viewer words"));
        app.translateSelection();
        QCOMPARE(toastText(), QStringLiteral("Open a resource to translate"));
        QVERIFY(!app.translation());

        // Text selected in the notes editor wins over the viewer's selection, line break kept.
        Resource* r = newResource(QStringLiteral("Notes"), ResourceKind::pdf);
        r->setNotes(QStringLiteral("first line\nsecond line"));
        app.open(r);
        // Set a second time because opening the resource has replaced the bridge that held the
        // first selection.
        app.bridge()->setSelectedText(QStringLiteral("viewer words"));
        NotesEditor editor(r, [] {});
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.setFocus();
        // The editor's selection counts while it has the keyboard focus, so the test waits for the
        // focus before selecting.
        QTRY_COMPARE(QApplication::focusWidget(), &editor);
        QTextCursor c = editor.textCursor();
        // "first " ends at position 6 and "second" at 17, with the line break at 10. A text cursor
        // reports that break as a paragraph separator, so the plain newline in the result shows
        // that it was converted.
        c.setPosition(6);
        c.setPosition(17, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        app.translateSelection();
        QVERIFY(app.translation());
        QCOMPARE(app.translation()->text, QStringLiteral("line\nsecond"));

        // Moving the caret drops the selection, so the viewer's selection is used although the
        // editor still has the focus.
        editor.moveCursor(QTextCursor::End);
        app.translateSelection();
        QCOMPARE(app.translation()->text, QStringLiteral("viewer words"));
    }

    void openMarksInProgressUnlessDoneAndKeepsBridge() {
        AppState& app = AppState::shared();
        Resource* fresh = newResource(QStringLiteral("Fresh"), ResourceKind::pdf);
        Resource* done = newResource(QStringLiteral("Done"), ResourceKind::pdf);
        done->setStatusRaw(QStringLiteral("done"));
        Resource* odd = newResource(QStringLiteral("Odd"), ResourceKind::web);
        // A status the application does not know is treated like one that is not done, and is
        // overwritten on opening.
        odd->setStatusRaw(QStringLiteral("someday"));

        app.open(done);
        QCOMPARE(done->statusRaw(), QStringLiteral("done"));
        // The opening time is recorded even for a resource that keeps its done status.
        QCOMPARE(done->lastOpenedAt(), std::optional<QDateTime>(m_now));
        app.open(odd);
        QCOMPARE(odd->statusRaw(), QStringLiteral("inProgress"));

        QSignalSpy bridges(&app, &AppState::bridgeChanged);
        app.open(fresh);
        QCOMPARE(fresh->statusRaw(), QStringLiteral("inProgress"));
        QCOMPARE(bridges.count(), 1);
        // Opening the open resource keeps the bridge its viewer filled.
        ViewerBridge* bridge = app.bridge();
        bridge->setSelectedText(QStringLiteral("kept"));
        // Moving the clock by a minute tells the two openings apart: the second updates the time
        // to 10:01 but must not touch the bridge.
        m_now = m_now.addSecs(60);
        app.open(fresh);
        QCOMPARE(app.bridge(), bridge);
        QCOMPARE(app.bridge()->selectedText(), QStringLiteral("kept"));
        QCOMPARE(bridges.count(), 1);
        QCOMPARE(fresh->lastOpenedAt(), std::optional<QDateTime>(m_now));
    }

    // A link the desktop has no handler for (no browser installed) is not dropped in silence.
    void openLinkWithoutHandler() {
        AppState& app = AppState::shared();
        // The fake opener now reports failure, as a desktop without a browser would. The link is
        // still passed to it once, and the message follows from its answer.
        m_links.answer = false;
        const int captures = countOf(RecordType::CaptureItem);
        app.openLink(QUrl(QStringLiteral("https://example.com/article")));
        QCOMPARE(m_links.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/article"))});
        QCOMPARE(toastText(), QStringLiteral("No application is set up to open this link"));
        QCOMPARE(app.toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(countOf(RecordType::CaptureItem), captures); // nothing parked
    }

    void addSnip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("anchor"); // "page 4", "time 65" or ""
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("expected"); // %1: the file name
        // Stored notes get a blank line before the snip: "Intro" gains two newlines and "Intro\n"
        // one, while empty notes gain none. The index 4 is written as p.5.
        QTest::newRow("page 4, mid-line notes") << "pdf"
                                                << "page 4"
                                                << "Intro" << false << "Intro\n\n![Snip](assets/%1) [p.5]\n";
        // 65 seconds are written as 1:05.
        QTest::newRow("time 65, empty notes") << "youtube"
                                              << "time 65"
                                              << "" << false << "![Snip](assets/%1) [1:05]\n";
        QTest::newRow("no anchor, notes end in newline") << "web"
                                                         << ""
                                                         << "Intro\n"
                                                         << false << "Intro\n\n![Snip](assets/%1)\n";
        // In a visible editor the snip goes to the caret with a single line break in front, and no
        // blank line.
        QTest::newRow("editor on screen: at the caret")
            << "pdf"
            << "page 4"
            << "Intro" << true << "Intro\n![Snip](assets/%1) [p.5]\n";
    }
    // Follows one snip through its results: the image file, the line in the notes, the toast, the
    // record and, later, the recognised text.
    void addSnip() {
        QFETCH(QString, kind);
        QFETCH(QString, anchor);
        QFETCH(QString, notes);
        QFETCH(bool, editor);
        QFETCH(QString, expected);
        AppState& app = AppState::shared();
        m_recognizer.text = QStringLiteral("first line\nsecond line");
        Resource* r = newResource(QStringLiteral("Snipped"), *fromRaw<ResourceKind>(kind));
        r->setNotes(notes);
        app.open(r);
        if (anchor == "page 4")
            app.bridge()->currentAnchor = [] { return std::optional<Anchor>(Anchor::page(4)); };
        if (anchor == "time 65")
            app.bridge()->currentAnchor = [] { return std::optional<Anchor>(Anchor::time(65)); };
        // A viewer that has no position to give (the web viewer shown here would report its scroll).
        if (anchor.isEmpty()) app.bridge()->currentAnchor = [] { return std::optional<Anchor>(); };
        std::unique_ptr<NotesEditor> live;
        if (editor) {
            live = std::make_unique<NotesEditor>(r, [] {});
            live->show();
            QVERIFY(QTest::qWaitForWindowExposed(live.get()));
            live->moveCursor(QTextCursor::End);
        }
        // The file name is made up during the call, so the new file is found by comparing the
        // folder before and after.
        const QStringList filesBefore = snipFiles();
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);

        app.addSnip(image);
        QStringList added = snipFiles();
        for (const QString& f : filesBefore)
            added.removeOne(f);
        QCOMPARE(added.size(), 1);
        const QString name = added.first();
        // The name must be an uppercase UUID without braces, followed by .png.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        // Reading the file back shows that it holds a complete image of 120 by 40, not merely that
        // a file exists.
        QCOMPARE(QImage(snipsFolderURL() + QLatin1Char('/') + name).size(), image.size());
        QCOMPARE(r->notes(), expected.arg(name));
        QCOMPARE(toastText(), QStringLiteral("Snip added to notes"));
        QCOMPARE(app.toast()->symbol, QStringLiteral("camera.viewfinder"));
        QCOMPARE(r->snips().size(), 1);
        Snip* snip = r->snips().first();
        QCOMPARE(snip->fileName(), name);
        QCOMPARE(snip->resource(), r);
        // The first word of the anchor column, "page" or "time", is the stored kind. An empty
        // column gives an empty kind.
        QCOMPARE(Anchor::storedKind(snip->anchor()), anchor.section(' ', 0, 0));
        // Recognition finishes after addSnip() has returned. The record and the notes are
        // therefore complete before its text is there, and the next check waits for it.
        QVERIFY(!snip->ocrDone());
        QTRY_VERIFY(snip->ocrDone());
        QCOMPARE(snip->ocrText(), QStringLiteral("first line\nsecond line"));
        // The recogniser was asked once, with the image at its full size.
        QCOMPARE(m_recognizer.images.size(), 1);
        QCOMPARE(m_recognizer.images.first().size(), image.size());
    }

    void addSnipFails_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("image"); // 0 none, 1 a null image, 2 a real image
        QTest::newRow("nothing open") << false << 2;
        QTest::newRow("no image") << true << 0;
        QTest::newRow("null image") << true << 1;
    }
    // A failed snip must leave no trace: no file, no record, no change to the notes and no request
    // for recognition. Only the toast tells of it.
    void addSnipFails() {
        QFETCH(bool, open);
        QFETCH(int, image);
        AppState& app = AppState::shared();
        Resource* r = newResource(QStringLiteral("Snipped"), ResourceKind::pdf);
        r->setNotes(QStringLiteral("Intro"));
        if (open) app.open(r);
        const QStringList files = snipFiles();
        const int snips = countOf(RecordType::Snip);
        QImage real(10, 10, QImage::Format_RGB32);
        real.fill(Qt::black);
        // No image at all and an image without pixels are different inputs, and both must be
        // refused.
        app.addSnip(image == 0 ? std::nullopt : std::optional<QImage>(image == 1 ? QImage() : real));
        QCOMPARE(toastText(), QStringLiteral("Could not capture snip"));
        QCOMPARE(app.toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(snipFiles(), files);
        QCOMPARE(countOf(RecordType::Snip), snips);
        QCOMPARE(r->notes(), QStringLiteral("Intro"));
        QVERIFY(m_recognizer.images.isEmpty());
    }

    // Recognition that finishes after its snip was deleted writes nowhere; the other snip still gets its
    // text.
    void addSnipDeletedBeforeRecognition() {
        AppState& app = AppState::shared();
        // Requests now wait until the test finishes them, which allows the deletion to happen in
        // between.
        m_recognizer.holdRequests = true;
        Resource* r = newResource(QStringLiteral("Snipped"), ResourceKind::pdf);
        app.open(r);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        app.addSnip(image);
        // A QPointer turns null when its object is destroyed, so the test can later prove that the
        // snip is really gone.
        QPointer<Snip> gone = r->snips().last();
        app.addSnip(image);
        QCOMPARE(m_recognizer.pendingCount(), 2);
        // The snips may come in either order, so the survivor is found by comparing with the one
        // to be deleted.
        Snip* kept = r->snips().first() == gone ? r->snips().last() : r->snips().first();
        // The id is read while the snip still exists; it is needed afterwards to search the store.
        const QUuid id = gone->id();
        mainContext()->remove(gone);
        // The object is destroyed through a deferred delete, so the event has to be delivered
        // before the pointer can be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        // The oldest request belongs to the deleted snip. Its result must not bring the record
        // back, nor end up on the snip that was kept.
        m_recognizer.finishOldest(QStringLiteral("late text"));
        QVERIFY(!mainContext()->find<Snip>(id));
        QVERIFY(!kept->ocrDone());
        m_recognizer.finishOldest(QStringLiteral("kept text"));
        QCOMPARE(kept->ocrText(), QStringLiteral("kept text"));
        QVERIFY(kept->ocrDone());
    }
};

QUILLMERE_TEST_MAIN(TestAppState)
#include "tst_appstate.moc"
