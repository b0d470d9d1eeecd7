// labels: gui
#include "app/AppState.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "shell/AppDelegate.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kFailureToast = QStringLiteral("Your changes can’t be saved yet: the disk is full");

// Answers each application-modal message box with the button of the next text in answers, running
// before(i) first; records what each box said.
class DialogAnswerer : public QObject {
public:
    DialogAnswerer(QStringList answers, std::function<void(int)> before = {})
        : m_answers(std::move(answers)), m_before(std::move(before)) {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    QStringList texts;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_answers.isEmpty()) return;
        const int index = int(texts.size());
        texts << box->text();
        if (index == 0) {
            box->grab().save(QuillmereTest::screenshotPath(QStringLiteral("quit-dialog.png")));
        }
        if (m_before) m_before(index);
        const QString answer = m_answers.takeFirst();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer) {
                button->click();
                return;
            }
        }
        qWarning("no button %s", qPrintable(answer));
        box->reject();
    }
    QStringList m_answers;
    std::function<void(int)> m_before;
    QTimer m_timer;
};

} // namespace

// The data folder on a small tmpfs: saves on a full disk tell the learner once, keep trying, and a quit
// with unsaved changes asks before anything is lost.
class TestFullDisk : public QObject {
    Q_OBJECT
    std::unique_ptr<QuillmereTest::TmpfsMount> m_disk;
    Resource* m_resource = nullptr;

    ModelContext* context() { return mainContext(); }

    // Fills the disk and leaves 300 KB of pasted notes pending.
    void pendingOnFullDisk() {
        QVERIFY(m_disk->fill());
        m_resource->setNotes(m_resource->notes() == QLatin1String("a") ? QStringLiteral("b")
                                                                       : QStringLiteral("a"));
        m_resource->setTitle(QString(300 * 1024, QLatin1Char('n')));
        QVERIFY(!context()->save());
    }

private Q_SLOTS:
    void initTestCase() {
        // Mounted before the store first opens, so the store lives on it.
        m_disk = std::make_unique<QuillmereTest::TmpfsMount>(dataFolderURL(), 2048);
        if (!m_disk->isMounted()) QSKIP(qPrintable(m_disk->reason()));
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        m_resource = new Resource(QStringLiteral("Notes"), ResourceKind::web);
        QVERIFY(context()->insert(m_resource));
        QVERIFY(context()->save());
    }

    void cleanupTestCase() {
        if (!m_disk || !m_disk->isMounted()) return;
        m_disk->makeRoom();
        context()->save();
        m_disk.reset(); // lazily: the store keeps its files open until the process ends
    }

    void init() {
        AppState::shared().resetForTesting();
        context()->setAutosaveEnabled(false);
        context()->setAutosaveDelayForTesting(ModelContext::autosaveDelayMs);
    }

    void cleanup() {
        m_disk->makeRoom();
        context()->save();
    }

    // Automatic saving fails on the full disk: the learner is told once, saving keeps trying, and
    // succeeds once there is room again; a later failure is told again.
    void failedSaveIsToldOnceAndRetried() {
        ModelContext* ctx = context();
        AppState& app = AppState::shared();
        QStringList shown;
        auto watch = connect(&app, &AppState::toastChanged, this, [&] {
            if (app.toast()) shown << app.toast()->text;
        });
        auto unwatch = qScopeGuard([&] { disconnect(watch); });
        ctx->setAutosaveDelayForTesting(20, 50);
        ctx->setAutosaveEnabled(true);
        QSignalSpy failures(ctx, &ModelContext::saveFailed);
        QVERIFY(m_disk->fill());
        m_resource->setNotes(QString(300 * 1024, QLatin1Char('p')));
        QTRY_VERIFY(failures.size() >= 3); // tried again and again
        QCOMPARE(shown, QStringList{kFailureToast});
        QCOMPARE(app.toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QVERIFY(ctx->hasChanges());

        m_disk->makeRoom();
        QTRY_VERIFY(!ctx->hasChanges());
        // A new failure after a success is told again.
        QVERIFY(m_disk->fill());
        m_resource->setTitle(QStringLiteral("Renamed on a full disk"));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), kFailureToast);
    }

    // Quitting from the menu with changes that cannot be saved asks; each answer does what it says.
    void quitWithUnsavedChanges_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("roomBeforeLastAnswer");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("try again until there is room")
            << QStringList{"Try Again", "Try Again"} << true << true << true << 0;
        QTest::newRow("quit and lose the changes")
            << QStringList{"Quit and Lose Changes"} << false << true << false << 0;
        QTest::newRow("keep working") << QStringList{"Cancel"} << false << false << false << 1;
    }
    void quitWithUnsavedChanges() {
        QFETCH(QStringList, answers);
        QFETCH(bool, roomBeforeLastAnswer);
        QFETCH(bool, quits);
        QFETCH(bool, saved);
        QFETCH(int, exitCode);
        pendingOnFullDisk();
        AppDelegate delegate;
        QSignalSpy granted(&delegate, &AppDelegate::quitGranted);
        const int last = int(answers.size()) - 1;
        DialogAnswerer answerer(answers, [&](int i) {
            if (i == last && roomBeforeLastAnswer) m_disk->makeRoom();
        });
        delegate.requestQuit(QuitSource::Menu);
        QCOMPARE(answerer.texts.size(), answers.size());
        QCOMPARE(answerer.texts.first(),
                 QStringLiteral("Your changes could not be saved: the disk is full."));
        QCOMPARE(granted.size(), quits ? 1 : 0);
        QCOMPARE(!context()->hasChanges(), saved);
        QCOMPARE(delegate.exitCode(), exitCode);
    }

    // A quit by signal or logout has no one to ask: it proceeds, and the process exits non-zero.
    void quitBySignalOnFullDisk() {
        pendingOnFullDisk();
        AppDelegate delegate;
        QSignalSpy granted(&delegate, &AppDelegate::quitGranted);
        DialogAnswerer answerer({QStringLiteral("Try Again")});
        delegate.requestQuit(QuitSource::Signal);
        QCOMPARE(granted.size(), 1);
        QTest::qWait(100); // no dialog comes: waits for the absence of it
        QVERIFY(answerer.texts.isEmpty());
        delegate.applicationWillTerminate();
        QCOMPARE(delegate.exitCode(), 1);
    }
};

QUILLMERE_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
