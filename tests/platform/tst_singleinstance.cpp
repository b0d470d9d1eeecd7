#include "platform/SingleInstance.h"
#include "support/TestEnvironment.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const kClaimVariable = "TST_SINGLEINSTANCE_CLAIM";

QString socketPath(const QString& name) {
    return name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// A socket file with nobody listening, as a crashed instance leaves it.
bool makeStaleSocket(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(file.size()) >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_folder.isValid()); }

    void secondInstanceHandsOverItsRequest_data() {
        QTest::addColumn<QStringList>("request");
        QTest::newRow("show") << QStringList{};
        QTest::newRow("arguments") << QStringList{"--open", "/tmp/a file.pdf", "", "Grüße ✓"};
    }
    void secondInstanceHandsOverItsRequest() {
        QFETCH(QStringList, request);
        SingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QVERIFY(first.claim());
        QVERIFY(first.isListening());

        SingleInstance second(m_folder.path() + QStringLiteral("/./"));
        QCOMPARE(second.serverName(), first.serverName());
        QVERIFY(!second.claim(request));
        QVERIFY(!second.isListening());
        QVERIFY(received.wait(5000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), request);
    }

    void anotherProcessHandsOver() {
        SingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QVERIFY(first.claim());
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kClaimVariable), m_folder.path());
        other.setProcessEnvironment(environment);
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("show"), QStringLiteral("x y")});
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 20); // stepped aside
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), (QStringList{"show", "x y"}));
    }

    void otherFolderIsItsOwnInstance() {
        QTemporaryDir other;
        SingleInstance first(m_folder.path());
        SingleInstance second(other.path());
        QVERIFY(first.serverName() != second.serverName());
        QVERIFY(first.claim());
        QVERIFY(second.claim());
    }

    void staleSocketIsTakenOver() {
        const QString name = SingleInstance::serverNameFor(m_folder.path());
        QVERIFY(makeStaleSocket(socketPath(name)));
        SingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QVERIFY(first.claim());
        QVERIFY(first.isListening());
        SingleInstance second(m_folder.path());
        QVERIFY(!second.claim({QStringLiteral("again")}));
        QTRY_COMPARE(received.size(), 1);
    }

    void instanceEndedFreesTheFolder() {
        {
            SingleInstance first(m_folder.path());
            QVERIFY(first.claim());
        }
        SingleInstance next(m_folder.path());
        QVERIFY(next.claim());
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
        SingleInstance first(m_folder.path());
        QSignalSpy received(&first, &SingleInstance::requestReceived);
        QVERIFY(first.claim());
        {
            QLocalSocket raw;
            raw.connectToServer(first.serverName());
            QVERIFY(raw.waitForConnected(2000));
            raw.write(bytes);
            QVERIFY(raw.waitForBytesWritten(2000));
            QTest::qWait(100);
            raw.disconnectFromServer();
        }
        QTest::qWait(100);
        QCOMPARE(received.size(), 0);
        SingleInstance second(m_folder.path());
        QVERIFY(!second.claim({QStringLiteral("ok")}));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), QStringList{QStringLiteral("ok")});
    }

private:
    QTemporaryDir m_folder;
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(kClaimVariable)) QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kClaimVariable)) {
        SingleInstance instance(qEnvironmentVariable(kClaimVariable));
        return instance.claim(app.arguments().mid(1)) ? 10 : 20;
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
