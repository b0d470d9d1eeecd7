#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Claim = SingleInstance::Claim;

// A child run of this program claims the folder named by this variable; with kHoldVariable set it
// keeps the claim until it is killed.
const char* const kClaimVariable = "TST_SINGLEINSTANCE_CLAIM";
const char* const kHoldVariable = "TST_SINGLEINSTANCE_HOLD";

// A name starting with a slash is already a path. Qt places other local socket names in the
// temporary folder, so "abc" becomes "/tmp/abc" when that folder is /tmp.
QString socketPath(const QString& name) {
    return name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// A socket file with nobody listening, as a crashed instance leaves it.
bool makeStaleSocket(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // Zeroed because the memcpy below copies no terminator; the bytes after the path supply it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be strictly shorter than the array so that one zero byte remains. With the 108
    // bytes Linux has, 107 still fit and 108 are turned down before anything is written.
    if (size_t(file.size()) >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // bind() creates the file. Without listen(), and with no unlink after close(), the file stays
    // behind and connections to it fail.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

struct Outcome {
    Claim claim = Claim::Refused;
    QString refusal;
};

// A later launch from this process. Its claim waits for the running instance's answer, so it runs on a
// thread while this one goes on serving.
Outcome claimElsewhere(const QString& folder, const QStringList& request = {}) {
    Outcome outcome;
    std::atomic<bool> done = false;
    std::thread later([&] {
        LocalSingleInstance instance(folder);
        outcome.claim = instance.claim(request);
        outcome.refusal = instance.refusal();
        done = true;
    });
    // Served meanwhile; the claim ends by itself within its timeouts.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later.join();
    return outcome;
}

// None of the codes is 0, so a child that merely ended normally cannot be mistaken for one that
// reported a claim.
int claimCode(Claim claim) {
    return claim == Claim::First ? 10 : claim == Claim::HandedOver ? 20 : 30;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    // A child claimant on the folder with the environment changed as given (an empty value removes
    // the variable).
    QProcess* startClaimant(const QString& folder, const QMap<QString, QString>& changes,
                            const QStringList& arguments, bool hold = false) {
        // Owned by the test object, so the caller must not delete it.
        auto* child = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kClaimVariable), folder);
        if (hold) environment.insert(QString::fromLatin1(kHoldVariable), QStringLiteral("1"));
        // Applied last, so an entry here wins over the inherited value.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isEmpty())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        }
        child->setProcessEnvironment(environment);
        // start() does not wait: the caller has to wait for the exit or for output before it
        // judges the child.
        child->start(QCoreApplication::applicationFilePath(), arguments);
        return child;
    }

private Q_SLOTS:
    void init() {
        QVERIFY(m_folder.isValid());
        LocalSingleInstance::connectTimeoutMs = 3000;
        LocalSingleInstance::answerTimeoutMs = 2000;
    }

    void secondInstanceHandsOverItsRequest_data() {
        QTest::addColumn<QStringList>("request");
        QTest::newRow("show") << QStringList{};
        QTest::newRow("arguments") << QStringList{"--open", "/tmp/a file.pdf", "", "Grüße ✓"};
    }
    void secondInstanceHandsOverItsRequest() {
        QFETCH(QStringList, request);
        LocalSingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QCOMPARE(first.claim(), Claim::First);
        QVERIFY(first.isListening());
        QVERIFY(QFileInfo::exists(m_folder.filePath(LocalSingleInstance::lockFileName)));

        QCOMPARE(claimElsewhere(m_folder.path() + QStringLiteral("/./"), request).claim, Claim::HandedOver);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), request);
    }

    // The guard lives in the data folder: a launch whose environment names another runtime folder, or
    // none, or another temporary folder, still finds the running instance.
    void anotherProcessHandsOver_data() {
        QTest::addColumn<QString>("runtime"); // "" removes XDG_RUNTIME_DIR, "other" points it elsewhere
        QTest::addColumn<bool>("otherTemp");
        QTest::newRow("same environment") << "same" << false;
        QTest::newRow("no runtime folder") << "" << false;
        QTest::newRow("another runtime folder") << "other" << false;
        QTest::newRow("another runtime and temporary folder") << "other" << true;
    }
    void anotherProcessHandsOver() {
        QFETCH(QString, runtime);
        QFETCH(bool, otherTemp);
        LocalSingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QCOMPARE(first.claim(), Claim::First);
        QTemporaryDir otherRuntime, temp;
        QMap<QString, QString> changes;
        // A null value makes startClaimant remove the variable, while "same" adds no entry and the
        // child inherits it unchanged.
        if (runtime != QLatin1String("same"))
            changes.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           runtime.isEmpty() ? QString() : otherRuntime.path());
        if (otherTemp) changes.insert(QStringLiteral("TMPDIR"), temp.path());
        QProcess* other =
            startClaimant(m_folder.path(), changes, {QStringLiteral("show"), QStringLiteral("x y")});
        // Served while the child waits for its hand-over to be read.
        QTRY_VERIFY_WITH_TIMEOUT(other->state() == QProcess::NotRunning, 10000);
        QCOMPARE(other->exitCode(), claimCode(Claim::HandedOver));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), (QStringList{"show", "x y"}));
    }

    // A running instance that cannot be reached (its socket gone) refuses the newcomer, which names the
    // folder and the process that holds it.
    void unreachableInstanceRefuses() {
        // Nobody will answer, so the claim runs into this timeout; init() restores the longer one.
        LocalSingleInstance::connectTimeoutMs = 300;
        // Holding the lock without a server imitates an instance whose socket is gone. This
        // process owns the lock, which is why the refusal must name its own process id.
        QLockFile held(m_folder.filePath(LocalSingleInstance::lockFileName));
        QVERIFY(held.tryLock(0));
        LocalSingleInstance second(m_folder.path());
        QCOMPARE(second.claim(), Claim::Refused);
        const QString refusal = second.refusal();
        QVERIFY2(refusal.startsWith(QStringLiteral("Quillmere is already running with the data folder “") +
                                    QFileInfo(m_folder.path()).canonicalFilePath() + QStringLiteral("”")),
                 qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())),
                 qPrintable(refusal));
        // One newline means the message has exactly two lines.
        QCOMPARE(refusal.count(QLatin1Char('\n')), 1);
    }

    void otherFolderIsItsOwnInstance() {
        QTemporaryDir other;
        LocalSingleInstance first(m_folder.path());
        LocalSingleInstance second(other.path());
        QVERIFY(first.serverName() != second.serverName());
        QCOMPARE(first.claim(), Claim::First);
        QCOMPARE(second.claim(), Claim::First);
    }

    void staleSocketIsTakenOver() {
        const QString name = LocalSingleInstance::serverNameFor(m_folder.path());
        QVERIFY(makeStaleSocket(socketPath(name)));
        LocalSingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QCOMPARE(first.claim(), Claim::First);
        QVERIFY(first.isListening());
        QCOMPARE(claimElsewhere(m_folder.path(), {QStringLiteral("again")}).claim, Claim::HandedOver);
        QCOMPARE(received.size(), 1);
    }

    // An instance killed outright leaves its lock behind; the next launch takes it over.
    void lockOfAKilledInstanceIsTakenOver() {
        QProcess* holder = startClaimant(m_folder.path(), {}, {}, true);
        QVERIFY(holder->waitForReadyRead(10000));
        QCOMPARE(holder->readAll(), QByteArray("claimed"));
        ::kill(pid_t(holder->processId()), SIGKILL);
        QVERIFY(holder->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(m_folder.filePath(LocalSingleInstance::lockFileName)));
        LocalSingleInstance next(m_folder.path());
        QSignalSpy received(&next, &SingleInstance::requestReceived);
        QCOMPARE(next.claim(), Claim::First);
        QCOMPARE(claimElsewhere(m_folder.path()).claim, Claim::HandedOver);
        QCOMPARE(received.size(), 1);
    }

    // A running instance that is hung still has its connections accepted by the system, but never
    // answers: the newcomer says so instead of ending as if it had handed over.
    void hungInstanceRefuses() {
        LocalSingleInstance::answerTimeoutMs = 300;
        QProcess* holder = startClaimant(m_folder.path(), {}, {}, true);
        QVERIFY(holder->waitForReadyRead(10000));
        QCOMPARE(holder->readAll(), QByteArray("claimed"));
        const auto pid = pid_t(holder->processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QElapsedTimer took;
        took.start();
        const Outcome outcome = claimElsewhere(m_folder.path(), {QStringLiteral("show")});
        ::kill(pid, SIGKILL);
        ::kill(pid, SIGCONT);
        QVERIFY(holder->waitForFinished(5000));
        QCOMPARE(outcome.claim, Claim::Refused);
        QVERIFY2(outcome.refusal.contains(QStringLiteral("and does not answer.")),
                 qPrintable(outcome.refusal));
        QVERIFY2(outcome.refusal.contains(QStringLiteral("(process %1)").arg(pid)),
                 qPrintable(outcome.refusal));
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    }

    void instanceEndedFreesTheFolder() {
        {
            LocalSingleInstance first(m_folder.path());
            QCOMPARE(first.claim(), Claim::First);
        }
        // Checked after the inner scope destroyed the instance: an orderly end removes the socket
        // file, unlike a kill.
        QVERIFY(!QFileInfo::exists(m_folder.filePath(LocalSingleInstance::socketFileName)));
        LocalSingleInstance next(m_folder.path());
        QCOMPARE(next.claim(), Claim::First);
    }

    // Malformed requests are dropped without a signal and the instance keeps serving.
    void malformedRequestsAreDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        auto frame = [](quint32 size, const QByteArray& payload) {
            const quint32 big = qToBigEndian(size);
            return QByteArray(reinterpret_cast<const char*>(&big), sizeof big) + payload;
        };
        QTest::newRow("oversized length") << frame(0xFFFFFFF0u, QByteArray("abc"));
        QTest::newRow("no final NUL") << frame(3, QByteArray("abc"));
        QTest::newRow("cut short") << frame(10, QByteArray("abc"));
        QTest::newRow("half a length") << QByteArray("\0\0", 2);
    }
    void malformedRequestsAreDropped() {
        QFETCH(QByteArray, bytes);
        LocalSingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QCOMPARE(first.claim(), Claim::First);
        {
            QLocalSocket raw;
            raw.connectToServer(first.serverName());
            QVERIFY(raw.waitForConnected(2000));
            raw.write(bytes);
            QVERIFY(raw.waitForBytesWritten(2000));
            QTest::qWait(100); // the server reads them and hands nothing on: waits for the absence of it
            raw.disconnectFromServer();
        }
        QTest::qWait(100); // waits for the absence of a request
        QCOMPARE(received.size(), 0);
        QCOMPARE(claimElsewhere(m_folder.path(), {QStringLiteral("ok")}).claim, Claim::HandedOver);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), QStringList{QStringLiteral("ok")});
    }

private:
    QTemporaryDir m_folder;
};

int main(int argc, char** argv) {
    // A child skips this so that it keeps the environment startClaimant built for it.
    if (!qEnvironmentVariableIsSet(kClaimVariable)) QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kClaimVariable)) {
        LocalSingleInstance instance(qEnvironmentVariable(kClaimVariable));
        const Claim claim = instance.claim(app.arguments().mid(1));
        // Returning destroys the instance, so without the hold variable the claim lasts only as
        // long as this call.
        if (!qEnvironmentVariableIsSet(kHoldVariable)) return claimCode(claim);
        std::fputs("claimed", stdout);
        // Output to a pipe is buffered and exec() does not return before the kill, so without the
        // flush the parent would wait in vain.
        std::fflush(stdout);
        return app.exec();
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
