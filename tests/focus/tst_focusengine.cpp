// labels: gui
#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "focus/ShieldToast.h"
#include "focus/ShieldToastView.h"
#include "focus/WhitelistSeeding.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Drives the shared focus engine through starting, blocking, ending, heartbeat and launch
// recovery, with activations injected through m_source and the time read from m_now. The engine,
// toast, AppState and store are shared by the whole run, so initTestCase installs the fakes once,
// while init and cleanup reset state around each test and each data row. A typical test starts a
// session, passes an identity built by app() to m_source.activate(), then checks distractions,
// m_reclaims and the toast. app() gives a normal window with a non-zero id and a lower-case
// instance, so a data row can copy it and change the one property it is about.
AppIdentity app(const QString& wmClass, const QString& desktopId = {}, const QString& name = {}) {
    AppIdentity a;
    a.window = 0x400001;
    a.wmClass = wmClass;
    a.wmInstance = wmClass.toLower();
    a.desktopId = desktopId;
    a.name = name;
    a.pid = 4242;
    a.windowType = AppIdentity::WindowType::Normal;
    return a;
}
} // namespace

// The focus engine's rules on a fake activation source and a replaceable clock, launch recovery and the
// default preset.
class TestFocusEngine : public QObject {
    Q_OBJECT

    QMainWindow m_window;
    FakeActivationSource m_source;
    // Moves only when a test assigns it. Timers still run in real time, so a test may jump this by
    // minutes while waiting only milliseconds.
    QDateTime m_now;
    // Counts calls of the reclaim hook, including the one end() makes itself, so tests that go on
    // after end() reset it or remember its value.
    int m_reclaims = 0;
    QTemporaryDir m_apps;

    FocusEngine& engine() { return FocusEngine::shared(); }
    QList<FocusSession*> sessions() { return mainContext()->fetch<FocusSession>(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The lambda reads m_now on each call, so assigning m_now is enough to change the time the
        // engine sees.
        Clock::setNowForTesting([this] { return m_now; });
        engine().setActivationSourceForTesting(&m_source);
        // The fixed waits in the tests (100, 120 and 150 ms) must stay longer than this delay, or
        // they would pass before a wrong pull-back had time to happen.
        engine().setPullBackDelayForTesting(50);
        engine().reclaimFocusForTesting = [this] { ++m_reclaims; };
        m_window.resize(400, 300);
        // Lock refuses to start without a visible study window, so this one is shown for the whole
        // run.
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void init() {
        m_now = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
        m_reclaims = 0;
        // The epoch lies before m_now, so no grace is in effect. A grace row sets 9:00:08, and
        // since m_now returns to 9:00:00 for the next row, that grace would still hold there
        // without this reset.
        engine().setGraceUntil(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        AppState::shared().resetForTesting();
        // lockNeedsAStudyWindow leaves the window hidden.
        m_window.show();
    }

    // Runs after a failed test too, so a session left running by an early return does not reach
    // the next test.
    void cleanup() {
        // The session ends first, while its record still exists; the loop below removes the
        // records.
        if (engine().session()) engine().end();
        ShieldToast::shared().hide();
        for (FocusSession* s : sessions())
            mainContext()->remove(s);
        mainContext()->save();
        AppState::shared().resetForTesting();
        // Objects released with deleteLater wait for an event loop, which may not turn between two
        // tests, so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startStoresTheSession() {
        auto* preset = new WhitelistPreset(QStringLiteral("Reading"), {QStringLiteral("org.example.Reader")});
        QVERIFY(mainContext()->insert(preset));
        auto* resource = new Resource(QStringLiteral("Thermodynamics"), ResourceKind::pdf);
        QVERIFY(mainContext()->insert(resource));
        resource->setProgress(0.25);

        // Whitespace around the goal is trimmed, while the space inside "Chapter 3" stays.
        engine().start(QStringLiteral(" \n Chapter 3 \t\n"), preset, resource, FocusMode::softShield);
        FocusSession* soft = engine().session();
        QVERIFY(soft);
        QCOMPARE(soft->goal(), QStringLiteral("Chapter 3"));
        QCOMPARE(soft->presetName(), QStringLiteral("Reading"));
        QCOMPARE(soft->modeRaw(), QStringLiteral("soft"));
        QCOMPARE(soft->progressStart(), 0.25);
        QCOMPARE(soft->lastActiveAt(), std::optional<QDateTime>(m_now));
        // The allowed set is taken from the preset's ids.
        QCOMPARE(engine().allowed(), QSet<QString>{QStringLiteral("org.example.Reader")});
        QVERIFY(m_source.running);
        QVERIFY(!engine().isLocked());

        // A second start while one runs changes nothing.
        engine().start(QStringLiteral("other"), nullptr, nullptr, FocusMode::lock);
        // Compares pointers: the running session is still the same object, and neither the new
        // goal nor Lock has replaced it.
        QCOMPARE(engine().session(), soft);

        // Progress and clock both move during the session, so end() has to read them afresh:
        // progress goes from 0.25 at the start to 0.5, and the end time is 9:10 rather than 9:00.
        resource->setProgress(0.5);
        m_now = m_now.addSecs(600);
        engine().end();
        QCOMPARE(soft->endedAt(), std::optional<QDateTime>(m_now));
        QCOMPARE(soft->progressEnd(), 0.5);
        QVERIFY(!m_source.running);
        QCOMPARE(AppState::shared().wrapUpSession(), soft);
        AppState::shared().setWrapUpSession(nullptr);

        // Lock with a preset: no preset name, nothing allowed.
        engine().start(QStringLiteral("   "), preset, nullptr, FocusMode::lock);
        QVERIFY(engine().isLocked());
        QCOMPARE(engine().session()->presetName(), QString());
        // A goal of spaces alone trims to nothing. QString treats null and empty as equal, so this
        // accepts either.
        QCOMPARE(engine().session()->goal(), QString());
        QVERIFY(engine().allowed().isEmpty());
        engine().end();

        // Soft without a preset.
        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::softShield);
        QCOMPARE(engine().session()->presetName(), QStringLiteral("Quillmere only"));
        QCOMPARE(engine().session()->progressStart(), 0.0);
        FocusSession* bare = engine().session();
        engine().end();
        // With no resource to read, the end progress equals the start progress.
        QCOMPARE(bare->progressEnd(), bare->progressStart());
        // cleanup removes only sessions, so a test removes the presets and resources it inserted.
        mainContext()->remove(preset);
        mainContext()->remove(resource);
    }

    void lockNeedsAStudyWindow() {
        m_window.hide();
        // The count shows that a refused start also leaves no record in the store.
        const int before = int(sessions().size());
        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        QVERIFY(!engine().session());
        QCOMPARE(int(sessions().size()), before);
        QCOMPARE(AppState::shared().toast()->text, QStringLiteral("Couldn’t start Lock — no study window"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
    }

    // Each row gives the mode, the window that becomes active and whether a grace is running, then
    // the expected distractions, pull-backs and toast text. An empty text means that no toast
    // panel may exist. Lock rows expect a pull-back with no distraction counted and no toast.
    void activationRules_data() {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<AppIdentity>("activated");
        QTest::addColumn<bool>("grace");
        QTest::addColumn<int>("distractions");
        QTest::addColumn<int>("reclaims");
        QTest::addColumn<QString>("toast");

        const AppIdentity reader = app(QStringLiteral("QmReader"), QStringLiteral("org.example.Reader"),
                                       QStringLiteral("Example Reader"));
        // Without a desktop id or a name, the toast falls back to the window class.
        const AppIdentity browser = app(QStringLiteral("Firefox-esr"), {}, {});
        AppIdentity none = browser;
        // Window 0 is X11's value for no window.
        none.window = 0;
        AppIdentity dock = browser;
        dock.windowType = AppIdentity::WindowType::Dock;
        AppIdentity menu = browser;
        menu.overrideRedirect = true;
        AppIdentity own = browser;
        own.ownProcess = true;
        AppIdentity nameless = app(QString());
        const AppIdentity dunst = app(QStringLiteral("Dunst"));
        const AppIdentity portal = app(QStringLiteral("Xdg-desktop-portal-gtk"));
        const AppIdentity pinentry = app(QStringLiteral("Pinentry-gtk-2"));
        // The class differs in case from the preset's "xterm", but the instance app() derives from
        // it is exactly "xterm".
        const AppIdentity byClass = app(QStringLiteral("XTerm"));

        QTest::newRow("soft: not allowed")
            << false << browser << false << 1 << 1 << "Focus Mode — kept you out of Firefox-esr";
        QTest::newRow("soft: the entry's name")
            << false
            << app(QStringLiteral("QmNotes"), QStringLiteral("org.example.Notes"), QStringLiteral("Notes"))
            << false << 1 << 1 << "Focus Mode — kept you out of Notes";
        QTest::newRow("soft: no name")
            << false << nameless << false << 1 << 1 << "Focus Mode — kept you out of that app";
        QTest::newRow("soft: allowed by desktop id") << false << reader << false << 0 << 0 << "";
        QTest::newRow("soft: allowed by class") << false << byClass << false << 0 << 0 << "";
        QTest::newRow("soft: notification daemon") << false << dunst << false << 0 << 0 << "";
        QTest::newRow("soft: portal") << false << portal << false << 0 << 0 << "";
        QTest::newRow("soft: password prompt") << false << pinentry << false << 0 << 0 << "";
        QTest::newRow("soft: dock") << false << dock << false << 0 << 0 << "";
        QTest::newRow("soft: override-redirect") << false << menu << false << 0 << 0 << "";
        QTest::newRow("soft: our own window") << false << own << false << 0 << 0 << "";
        QTest::newRow("soft: nothing active") << false << none << false << 0 << 0 << "";
        QTest::newRow("soft: within the grace") << false << browser << true << 0 << 0 << "";
        QTest::newRow("lock: any app at once") << true << browser << false << 0 << 1 << "";
        // The activationRules preset contains this reader, yet Lock pulls back from it, because
        // Lock ignores presets.
        QTest::newRow("lock: a preset's app too") << true << reader << false << 0 << 1 << "";
        QTest::newRow("lock: password prompt") << true << pinentry << false << 0 << 0 << "";
        QTest::newRow("lock: dock") << true << dock << false << 0 << 0 << "";
        QTest::newRow("lock: within the grace") << true << browser << true << 0 << 0 << "";
    }
    void activationRules() {
        QFETCH(bool, lock);
        QFETCH(AppIdentity, activated);
        QFETCH(bool, grace);
        auto* preset = new WhitelistPreset(QStringLiteral("Mixed"),
                                           {QStringLiteral("org.example.Reader"), QStringLiteral("xterm")});
        QVERIFY(mainContext()->insert(preset));
        // Ends at 9:00:08 on a clock that stands at 9:00:00, so the grace covers the whole row
        // however long the waits take.
        if (grace) engine().setGraceUntil(m_now.addSecs(8));
        engine().start(QStringLiteral("g"), preset, nullptr, lock ? FocusMode::lock : FocusMode::softShield);
        FocusSession* session = engine().session();
        QVERIFY(session);
        QFETCH(int, distractions);
        QFETCH(int, reclaims);
        m_source.activate(activated);
        // No event loop has run since activate(), so a delayed pull-back could not have been
        // counted yet. Soft rows get theirs only after the 50 ms delay and are polled for below.
        if (lock) QCOMPARE(m_reclaims, reclaims); // Lock pulls back at once
        if (reclaims > 0)
            QTRY_COMPARE(m_reclaims, reclaims);
        else
            QTest::qWait(120); // past the pull-back delay: waits for the absence of one
        QCOMPARE(int(session->distractions()), distractions);
        QCOMPARE(m_reclaims, reclaims);
        QFETCH(QString, toast);
        if (toast.isEmpty()) {
            QVERIFY(!ShieldToast::shared().panel);
        } else {
            QVERIFY(ShieldToast::shared().panel);
            auto* view = ShieldToast::shared().panel->findChild<ShieldToastView*>();
            QCOMPARE(view->message(), toast);
        }
        engine().end();
        mainContext()->remove(preset);
    }

    // With no preset, every other application is blocked. The second activation comes after the
    // first pull-back has finished, and must be counted, pulled back and named in the toast just
    // like the first.
    void everyDistractionPullsBack() {
        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::softShield);
        m_source.activate(app(QStringLiteral("One")));
        QTRY_COMPARE(m_reclaims, 1);
        m_source.activate(app(QStringLiteral("Two")));
        QTRY_COMPARE(m_reclaims, 2);
        QCOMPARE(engine().session()->distractions(), 2);
        auto* view = ShieldToast::shared().panel->findChild<ShieldToastView*>();
        QCOMPARE(view->message(), QStringLiteral("Focus Mode — kept you out of Two"));
        // Without a session nothing is counted or pulled back.
        engine().end();
        m_reclaims = 0;
        m_source.activate(app(QStringLiteral("Three")));
        QTest::qWait(100); // nothing is pulled back: waits for the absence of it
        QCOMPARE(m_reclaims, 0);
    }

    void endingCancelsThePendingPullBack() {
        engine().start(QStringLiteral("first"), nullptr, nullptr, FocusMode::softShield);
        FocusSession* first = engine().session();
        m_source.activate(app(QStringLiteral("Browser")));
        engine().end();
        // Read before the second start, so that any later increase can only be a pull-back left
        // over from the first session.
        const int afterEnd = m_reclaims; // end() itself brings the window forward
        QCOMPARE(first->distractions(), 1);
        // A new session started before the delay is over is not pulled back on the old one's behalf.
        engine().start(QStringLiteral("second"), nullptr, nullptr, FocusMode::softShield);
        QTest::qWait(150); // past the old delay: waits for the absence of a pull-back
        QCOMPARE(m_reclaims, afterEnd);
        QVERIFY(!ShieldToast::shared().panel);
        QCOMPARE(engine().session()->distractions(), 0);
    }

    void endOrder() {
        engine().end(); // idle: nothing
        QVERIFY(!AppState::shared().wrapUpSession());
        QCOMPARE(m_reclaims, 0);

        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::lock);
        // Both start as true, so the checks also fail if the hook or the signal is never called.
        bool lockedAtReclaim = true, lockedAtWrapUp = true;
        engine().reclaimFocusForTesting = [&] { lockedAtReclaim = engine().isLocked(); };
        QMetaObject::Connection c = connect(&AppState::shared(), &AppState::wrapUpSessionChanged, this,
                                            [&] { lockedAtWrapUp = engine().isLocked(); });
        engine().end();
        disconnect(c);
        // The temporary hook refers to local variables, so the counting hook returns before the
        // checks, where a failure would leave the function early.
        engine().reclaimFocusForTesting = [this] { ++m_reclaims; };
        QVERIFY(!lockedAtReclaim);
        QVERIFY(!lockedAtWrapUp);
    }

    void heartbeatStampsTheSession() {
        // Milliseconds of real time, while m_now jumps by 30 seconds. The stamp can reach 9:00:30
        // only if the timer fires after the jump, since start() stamped 9:00:00.
        engine().setHeartbeatIntervalForTesting(30);
        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::softShield);
        FocusSession* s = engine().session();
        m_now = m_now.addSecs(30);
        QTRY_COMPARE(s->lastActiveAt(), std::optional<QDateTime>(m_now));
        engine().end();
        engine().setHeartbeatIntervalForTesting(FocusEngine::heartbeatMs);
    }

    void shieldToast() {
        ShieldToast& toast = ShieldToast::shared();
        toast.setVisibleDurationForTesting(1000);
        engine().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::softShield);
        toast.show(QStringLiteral("First"));
        QPointer<FloatingPanel> first = toast.panel;
        QVERIFY(first->isVisible());
        QVERIFY(first->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(first->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // Timeline: First is shown at 0 ms and would hide at 1000, Second replaces it at 600 and
        // is due at 1600. The check at about 1200 fails if First's timer is still able to hide the
        // panel.
        QTest::qWait(600);                    // the first stays: waits for the absence of its hiding
        toast.show(QStringLiteral("Second")); // replaces the first with a fresh timer
        // A QPointer becomes null when its object is deleted, so the replaced panel may be either
        // gone or just hidden.
        QVERIFY(!first || !first->isVisible());
        QTest::qWait(600);    // past the first's timer: waits for the absence of the hiding it would do
        QVERIFY(toast.panel); // 1200 ms after the first, 600 after the second
        // Escape must not dismiss the toast; it goes only when its own time is up.
        QTest::keyClick(toast.panel, Qt::Key_Escape);
        QVERIFY(toast.panel);
        QTRY_VERIFY(!toast.panel);

        // End Focus on the toast ends the session; the panel goes at once and is deleted after the click.
        toast.show(QStringLiteral("Third"));
        QPointer<FloatingPanel> third = toast.panel;
        third->findChild<ShieldToastView*>()->endButton()->click();
        QVERIFY(!engine().session());
        QVERIFY(!toast.panel);
        // The click comes from a button inside the panel, so the panel must outlive the signal
        // handler; its deletion follows once the event loop runs.
        QVERIFY(third && !third->isVisible());
        QVERIFY(AppState::shared().wrapUpSession());
        QTRY_VERIFY(!third);
        toast.setVisibleDurationForTesting(ShieldToast::visibleMs);
    }

    void launchRecovery() {
        // Builds a record directly, without the engine, so it looks like a session that was never
        // ended. The last-active time is optional, to cover a session that never got a stamp.
        auto make = [this](QTime start, std::optional<QTime> lastActive) {
            auto* s = new FocusSession(QStringLiteral("g"), QString(), nullptr);
            mainContext()->insert(s);
            s->setStartedAt(QDateTime(m_now.date(), start, Qt::UTC));
            s->setLastActiveAt(lastActive ? std::optional(QDateTime(m_now.date(), *lastActive, Qt::UTC))
                                          : std::nullopt);
            s->setProgressStart(0.3);
            return s;
        };
        engine().recoverOrphanedSessions(); // nothing open: no sheet
        QVERIFY(!AppState::shared().wrapUpSession());

        // The session that started later is inserted first, so choosing the last one inserted
        // would give the wrong wrap-up session.
        FocusSession* later = make(QTime(10, 0), std::nullopt);
        FocusSession* earlier = make(QTime(9, 0), QTime(9, 42));
        FocusSession* closed = make(QTime(8, 0), QTime(8, 30));
        closed->setEndedAt(QDateTime(m_now.date(), QTime(8, 45), Qt::UTC));
        engine().recoverOrphanedSessions();
        // An open session ends at its last-active time, 9:42 here. Without one it ends at its own
        // start, 10:00 for the later session, and a session already closed keeps its 8:45 although
        // its last stamp is 8:30.
        QCOMPARE(earlier->endedAt()->time(), QTime(9, 42));
        QCOMPARE(later->endedAt()->time(), QTime(10, 0));
        QCOMPARE(closed->endedAt()->time(), QTime(8, 45));
        QCOMPARE(earlier->progressEnd(), 0.3);
        QCOMPARE(AppState::shared().wrapUpSession(), later);
    }

    void seedsTheCodingPresetOnce_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("preset");
        // Installed in the opposite order to the expected result, so the order must come from the
        // seeding list.
        QTest::newRow("two, in the list's order")
            << QStringList{"xterm", "org.gnome.Terminal"} << QStringList{"org.gnome.Terminal", "xterm"};
        QTest::newRow("none installed") << QStringList{} << QStringList{};
        QTest::newRow("a hidden entry is not installed")
            << QStringList{"hidden:code", "emacs"} << QStringList{"emacs"};
        // "id=program": an entry that starts program.
        QTest::newRow("Debian's own desktop id for xterm")
            << QStringList{"debian-xterm=xterm", "org.gnome.Terminal"}
            << QStringList{"org.gnome.Terminal", "debian-xterm"};
    }
    void seedsTheCodingPresetOnce() {
        QFETCH(QStringList, installed);
        // The folder is shared by all rows, and entries from the previous row would count as
        // installed.
        QDir(m_apps.path()).removeRecursively();
        QDir().mkpath(m_apps.path() + QStringLiteral("/applications"));
        for (QString id : installed) {
            const bool hidden = id.startsWith(QLatin1String("hidden:"));
            if (hidden) id = id.mid(7);
            // Read before id is cut down: "debian-xterm=xterm" gives the program "xterm" and then
            // the id "debian-xterm". Without an equals sign the program is empty and no Exec line
            // is written.
            const QString program = id.section(u'=', 1);
            id = id.section(u'=', 0, 0);
            QFile f(m_apps.path() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() +
                    (hidden ? "\nHidden=true\n" : "\n") +
                    (program.isEmpty() ? QByteArray() : "Exec=" + program.toUtf8() + " -e %U\n"));
        }
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        // Replaces the system-wide folders, so that applications installed there do not change the
        // result.
        qputenv("XDG_DATA_DIRS", m_apps.path().toLocal8Bit());
        // Clearing the flag lets seeding run again for each row.
        Preferences::shared().settings().remove(QStringLiteral("didSeedWhitelistPresets"));
        const auto before = mainContext()->fetch<WhitelistPreset>();
        seedWhitelistPresets(mainContext());
        // The second call must add nothing; the size check below allows exactly one new preset.
        seedWhitelistPresets(mainContext());
        // Restored before the checks, since a failing one returns at once.
        qputenv("XDG_DATA_DIRS", dirs);
        QVERIFY(Preferences::shared().didSeedWhitelistPresets());
        const auto after = mainContext()->fetch<WhitelistPreset>();
        QCOMPARE(after.size(), before.size() + 1);
        WhitelistPreset* coding = nullptr;
        // The new preset is the one whose pointer was not in the earlier list, so presets already
        // in the store do not matter. It is created even when nothing is installed, with an empty
        // list.
        for (WhitelistPreset* p : after)
            if (!before.contains(p)) coding = p;
        QCOMPARE(coding->name(), QStringLiteral("Coding"));
        QTEST(coding->bundleIDs(), "preset");
        mainContext()->remove(coding);
    }
};

QUILLMERE_TEST_MAIN(TestFocusEngine)
#include "tst_focusengine.moc"
