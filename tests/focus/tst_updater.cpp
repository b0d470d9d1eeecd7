// labels: gui
#include "focus/FocusEngine.h"
#include "focus/Updater.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "support/TestEnvironment.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Counts the checks that get through to the backend, which separates a check that ran from one
// that was only permitted.
class CountingBackend : public UpdaterBackend {
public:
    int checks = 0;
    void checkForUpdates() override { ++checks; }
};
} // namespace

// Update checks wait while Lock holds, and only then.
class TestUpdater : public QObject {
    Q_OBJECT
    FakeActivationSource m_source;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
        FocusEngine::shared().reclaimFocusForTesting = [] {};
    }

    void lockPausesUpdateChecks_data() {
        QTest::addColumn<int>("mode"); // 0 idle, 1 soft, 2 lock
        QTest::addColumn<bool>("runs");
        QTest::newRow("idle") << 0 << true;
        QTest::newRow("soft session") << 1 << true;
        QTest::newRow("lock") << 2 << false;
    }
    void lockPausesUpdateChecks() {
        QFETCH(int, mode);
        QFETCH(bool, runs);
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Mode 0 starts no session at all, so the idle row covers the case where the engine has
        // nothing to ask.
        if (mode)
            FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr,
                                        mode == 2 ? FocusMode::lock : FocusMode::softShield);
        CountingBackend backend;
        Updater& updater = Updater::shared();
        // The shared updater now uses an object on this function's stack, so setBackend(nullptr)
        // at the end must come before the function returns.
        updater.setBackend(&backend);
        QSignalSpy refused(&updater, &Updater::checkRefused);

        QString error;
        QCOMPARE(updater.mayPerformCheck(&error), runs); // what the backend's own schedule asks
        QCOMPARE(error, runs ? QString() : QStringLiteral("Updates are paused while Lock is on."));
        QCOMPARE(updater.checkForUpdates(), runs); // the menu command
        // The counts cover both calls above. Under Lock, mayPerformCheck() and checkForUpdates()
        // both return false, yet checkRefused is emitted once, so asking alone is silent.
        // Otherwise one check runs, so asking alone starts none.
        QCOMPARE(backend.checks, runs ? 1 : 0);
        QCOMPARE(refused.size(), runs ? 0 : 1);
        if (!runs)
            QCOMPARE(refused.first().first().toString(),
                     QStringLiteral("Updates are paused while Lock is on."));

        // Ending the session lifts the pause at once. The error argument may be left out.
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        QVERIFY(updater.mayPerformCheck());
        updater.setBackend(nullptr);
    }

    // With no backend set, the command goes to the null backend, which reports a message. It still
    // returns true, since no Lock is on.
    void nullBackendSaysWhoUpdates() {
        QSignalSpy checked(Updater::shared().nullBackend(), &NullUpdaterBackend::checked);
        QVERIFY(Updater::shared().checkForUpdates());
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().toString(),
                 QStringLiteral("Quillmere is updated by your system's package manager."));
    }
};

QUILLMERE_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
