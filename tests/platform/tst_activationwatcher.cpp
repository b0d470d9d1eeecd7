// labels: x11 gui
#include "platform/AppIdentityResolver.h"
#include "platform/HotKey.h"
#include "platform/X11ActivationWatcher.h"
#include "platform/X11Windows.h"
#include "support/ClientWindows.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

// The activation watcher, the resolver and window activation against real windows of other processes
// under the test display's window manager.
class TestActivationWatcher : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

    static bool activeIs(quint32 window) { return X11Windows::activeWindow() == window; }
    // The applications reported so far, in order. The window manager may report "no window" for a moment
    // between two windows; that moment is not counted, nor is the application before it coming back.
    static QList<AppIdentity> applications(const QSignalSpy& spy) {
        QList<AppIdentity> apps;
        bool gap = false;
        for (const QList<QVariant>& args : spy) {
            const AppIdentity app = args.at(0).value<AppIdentity>();
            if (app.isNull()) {
                gap = true;
                continue;
            }
            if (!(gap && !apps.isEmpty() && apps.last().appKey() == app.appKey())) apps.append(app);
            gap = false;
        }
        return apps;
    }

private Q_SLOTS:
    // Puts a desktop entry into a temporary data directory and makes it the content of
    // XDG_DATA_DIRS. This must happen before a test creates a watcher or resolver that looks up
    // entries. The directory is a member, so it lasts as long as the test object.
    void initTestCase() {
        QVERIFY(X11Windows::available());
        QDir().mkpath(m_data.path() + QStringLiteral("/applications"));
        QFile f(m_data.path() + QStringLiteral("/applications/org.example.Reader.desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Example Reader\nStartupWMClass=QmReader\n");
        // Closing flushes the entry to disk before anything reads it.
        f.close();
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
    }

    void reportsApplicationsNotWindows() {
        QWidget own;
        own.setWindowTitle(QStringLiteral("own"));
        own.resize(300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowActive(&own));

        X11ActivationWatcher watcher;
        QSignalSpy spy(&watcher, &ActivationSource::activated);
        watcher.start();

        auto reader =
            QuillmereTest::startClientWindows(QStringLiteral("reader"), QStringLiteral("QmReader"), 2);
        QCOMPARE(reader.windows.size(), 2);
        QTRY_VERIFY(activeIs(reader.windows[0]) || activeIs(reader.windows[1]));
        QTRY_COMPARE(applications(spy).size(), 1);
        const AppIdentity app = applications(spy).first();
        QCOMPARE(app.wmClass, QStringLiteral("QmReader"));
        QCOMPARE(app.wmInstance, QStringLiteral("reader"));
        QCOMPARE(app.desktopId, QStringLiteral("org.example.Reader")); // through StartupWMClass
        QCOMPARE(app.name, QStringLiteral("Example Reader"));
        QCOMPARE(app.pid, reader.pid());
        QVERIFY(app.isRegular());
        QVERIFY(!app.ownProcess);

        // The other window of the same application is no new activation.
        const quint32 other = activeIs(reader.windows[0]) ? reader.windows[1] : reader.windows[0];
        X11Windows::requestActivation(other, 2);
        QTRY_VERIFY(activeIs(other));

        // Our own window is reported as ours.
        X11Windows::requestActivation(uint32_t(own.winId()), 2);
        QTRY_VERIFY(activeIs(uint32_t(own.winId())));
        QTRY_COMPARE(applications(spy).size(), 2);
        QVERIFY(applications(spy).last().ownProcess);

        // A second application: its class, no entry.
        auto notes =
            QuillmereTest::startClientWindows(QStringLiteral("scratch"), QStringLiteral("QmScratch"));
        QTRY_VERIFY(activeIs(notes.windows.value(0)));
        QTRY_COMPARE(applications(spy).size(), 3);
        const AppIdentity second = applications(spy).last();
        QCOMPARE(second.wmClass, QStringLiteral("QmScratch"));
        QCOMPARE(second.desktopId, QString());
        QCOMPARE(second.displayName(), QStringLiteral("QmScratch"));

        // Stopped, it reports nothing.
        watcher.stop();
        const qsizetype reports = spy.size();
        X11Windows::requestActivation(reader.windows[0], 2);
        QTRY_VERIFY(activeIs(reader.windows[0]));
        QTest::qWait(100); // nothing is reported: waits for its absence
        QCOMPARE(spy.size(), reports);
    }

    void resolvesWindowTypesAndRunningApplications() {
        auto dock = QuillmereTest::startClientWindows(QStringLiteral("panel"), QStringLiteral("QmPanel"), 1,
                                                      {QStringLiteral("--dock")});
        auto app = QuillmereTest::startClientWindows(QStringLiteral("reader"), QStringLiteral("QmReader"), 2);
        QVERIFY(!dock.windows.isEmpty() && app.windows.size() == 2);
        AppIdentityResolver resolver;
        // Polled, because the client's window type may not be readable the moment the window is
        // known.
        QTRY_COMPARE(resolver.resolve(dock.windows[0]).windowType, AppIdentity::WindowType::Dock);
        QVERIFY(!resolver.resolve(dock.windows[0]).isRegular());
        QVERIFY(resolver.resolve(app.windows[0]).isRegular());
        // A window that is gone resolves to nothing, without an error.
        QVERIFY(resolver.resolve(0x7ffffff0).wmClass.isEmpty());

        // Both reader windows must be in the window manager's list first; otherwise a count of one
        // would not prove that they were merged.
        QTRY_VERIFY(X11Windows::clientList().contains(app.windows[1]));
        const QList<AppIdentity> running = resolver.runningApplications();
        int readers = 0;
        for (const AppIdentity& a : running) {
            // Adds 1 for each match. Two windows of one process must give a single application,
            // and the dock and our own process must not be listed.
            readers += a.wmClass == QLatin1String("QmReader");
            QVERIFY(a.wmClass != QLatin1String("QmPanel"));
            QVERIFY(!a.ownProcess);
        }
        QCOMPARE(readers, 1);
    }

    void rereadsMalformedProperties() {
        // A window whose WM_CLASS and _NET_WM_PID are malformed resolves without them.
        QWidget w;
        // Asking for the id creates the native window without showing it.
        w.winId();
        xcb_connection_t* conn = X11Windows::connection();
        const uint32_t id = uint32_t(w.winId());
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte. These three
        // bytes have no terminator and no second string, so "abc" is read as the instance and the
        // class stays empty.
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 3, "abc");
        const uint16_t shortPid = 7;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, X11Windows::atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 16, 1, &shortPid);
        // Far longer than an application id would be; the resolver must cut or drop it so that the
        // result stays within 1024 characters.
        const QByteArray longText(100000, 'x');
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, X11Windows::atom("_GTK_APPLICATION_ID"),
                            X11Windows::atom("UTF8_STRING"), 8, uint32_t(longText.size()),
                            longText.constData());
        // xcb buffers requests, so they are sent before the resolver reads the properties back.
        xcb_flush(conn);
        // An empty list of entries keeps the result independent of the desktop files present.
        AppIdentityResolver resolver(QList<DesktopEntry>{});
        const AppIdentity app = resolver.resolve(id);
        QCOMPARE(app.wmInstance, QStringLiteral("abc"));
        QCOMPARE(app.wmClass, QString());
        QCOMPARE(app.pid, 0); // a 16-bit value is no _NET_WM_PID
        QVERIFY(app.desktopId.size() <= 1024);
        // The process id is unusable here, so the window has to be recognised as ours without it.
        QVERIFY(app.ownProcess); // one of our windows
    }
};

QUILLMERE_TEST_MAIN_WITH_CLIENTS(TestActivationWatcher)
#include "tst_activationwatcher.moc"
