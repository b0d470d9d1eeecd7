#include "platform/FileManager.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Stands in for the desktop's file manager on a private bus.
class FileManagerService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;
    QStringList startupIds;
    // Set before the call to have ShowItems answer with an error.
    bool fail = false;

public Q_SLOTS:
    // The name and the argument types are what callers see on the bus, since the object is
    // registered with all its slots exported. Calls are recorded before the error is sent, so a
    // refused call is in the list too.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        calls.append(uris);
        startupIds.append(startupId);
        // Works just while a D-Bus call is being handled. QDBusContext knows which message to
        // answer, and the normal reply is then left out.
        if (fail) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
    }
};

// Catches what would go to the desktop's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // The URL handler finds this slot by its name as a string, so renaming it would break the
    // catcher without a compile error.
    void open(const QUrl& url) { opened.append(url); }
};

class TestFileManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_scratch.isValid());
        const QString config = m_scratch.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A bus with no service files: nothing on it is started on demand.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" +
                   QFile::encodeName(m_scratch.path()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        // Writes out what is still buffered; the daemon reads the file as soon as it starts.
        file.close();
        // Without forking, the daemon stays our child and can be killed at the end. It prints its
        // address to standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted(5000));
        // The daemon chooses its socket name while starting, so the address has to be waited for
        // and cannot be worked out in advance.
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        QVERIFY(!m_address.isEmpty());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    }
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Qt keeps connections by name until they are closed this way. They go before the daemon
        // does.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    // The catcher is shared by all tests, so each one starts with an empty list.
    void init() { m_catcher.opened.clear(); }

    void showsItemsThroughTheFileManager_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("notes.md");
        QTest::newRow("spaces and accents") << QStringLiteral("Étude #1 100%.md");
    }
    void showsItemsThroughTheFileManager() {
        QFETCH(QString, name);
        FileManagerService service;
        QDBusConnection serviceBus = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(serviceBus.isConnected());
        QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        auto unregister = qScopeGuard([&] {
            serviceBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        });

        const QString path = m_scratch.filePath(name);
        DesktopFileManager manager(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        QVERIFY(manager.reveal(path));
        QTRY_COMPARE(service.calls.size(), 1);
        const QStringList uris = service.calls.first();
        QCOMPARE(uris.size(), 1);
        QCOMPARE(QUrl(uris.first()).toLocalFile(), path);
        QVERIFY(uris.first().startsWith(QLatin1String("file:///")));
        QVERIFY(!uris.first().contains(QLatin1Char(' ')));
        QCOMPARE(service.startupIds, QStringList{QString()});
        QTest::qWait(50); // nothing is opened: waits for the absence of it
        QVERIFY(m_catcher.opened.isEmpty());
    }

    void failedCallOpensTheFolder() {
        FileManagerService service;
        service.fail = true;
        QDBusConnection serviceBus = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        auto unregister = qScopeGuard([&] {
            serviceBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        });
        DesktopFileManager manager(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        // reveal answers true although the service refuses. The folder may open later, when the
        // error reply has come in, hence the waiting check below.
        QVERIFY(manager.reveal(m_scratch.filePath(QStringLiteral("a.md"))));
        QTRY_COMPARE(m_catcher.opened.size(), 1);
        QCOMPARE(m_catcher.opened.first(), QUrl::fromLocalFile(m_scratch.path()));
    }

    // No file manager on the bus, or no bus: the folder opens with the desktop's handler.
    void withoutFileManagerOpensTheFolder_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expectedRelative");
        // An empty expected path stands for the scratch folder itself, the parent of a.md.
        QTest::newRow("file, bus without file manager") << true << "a.md"
                                                        << "";
        // An existing folder is opened itself, not its parent.
        QTest::newRow("folder reveals itself") << true << "Export"
                                               << "Export";
        QTest::newRow("file, no bus") << false << "Export/b.md"
                                      << "Export";
    }
    void withoutFileManagerOpensTheFolder() {
        QFETCH(bool, connected);
        QFETCH(QString, relative);
        QFETCH(QString, expectedRelative);
        // The folder has to exist, or it could not be told from a file.
        QVERIFY(QDir(m_scratch.path()).mkpath(QStringLiteral("Export")));
        const QDBusConnection bus =
            connected ? QDBusConnection::connectToBus(m_address, QStringLiteral("client"))
                      : QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                      QStringLiteral("nobus"));
        QCOMPARE(bus.isConnected(), connected);
        DesktopFileManager manager(bus);
        QVERIFY(manager.reveal(m_scratch.filePath(relative)));
        // Checked without waiting: with no file manager to ask, the folder is opened before reveal
        // returns.
        QCOMPARE(m_catcher.opened.size(), 1);
        const QString expected =
            expectedRelative.isEmpty() ? m_scratch.path() : m_scratch.filePath(expectedRelative);
        QCOMPARE(m_catcher.opened.first(), QUrl::fromLocalFile(expected));
    }

    void emptyPathAsksNothing() {
        DesktopFileManager manager(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        QVERIFY(!manager.reveal(QString()));
        QTest::qWait(50); // nothing is opened: waits for the absence of it
        QVERIFY(m_catcher.opened.isEmpty());
    }

    void testSeamReplacesTheDesktop() {
        FakeFileManager fake;
        // Set to false so that the result of revealInFileManager can be seen to come from the
        // fake.
        fake.answer = false;
        setFileManagerForTesting(&fake);
        // The fake lives on the stack, so the pointer to it must be taken back before it is
        // destroyed.
        auto restore = qScopeGuard([] { setFileManagerForTesting(nullptr); });
        QVERIFY(!revealInFileManager(QStringLiteral("/x/y.md")));
        QCOMPARE(fake.revealed, QStringList{QStringLiteral("/x/y.md")});
        QVERIFY(m_catcher.opened.isEmpty());
    }

private:
    // Declared before the daemon and so destroyed after it, as the bus configuration and socket
    // lie in this folder.
    QTemporaryDir m_scratch;
    QProcess m_daemon;
    QString m_address;
    UrlCatcher m_catcher;
};

QUILLMERE_TEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
