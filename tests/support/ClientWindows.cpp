/*
 * Gives a test windows that belong to another X11 client, by running the test's own executable a
 * second time. The parent starts it with a marker argument; the child recognises the marker, shows
 * its windows, prints their ids on one line and then stays in its event loop. The parent reads
 * that line, and the child's life hangs on its standard input: closing the pipe ends it. The child
 * builds its own QApplication, so a test's main must make this check before creating one.
 */
#include "ClientWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace QuillmereTest {

int runClientWindowsIfAsked(int argc, char** argv) {
    // -1 tells the caller to carry on as a normal test run; any other path returns the child's
    // exit code.
    if (argc < 5 || std::strcmp(argv[1], "--client-windows") != 0) return -1;
    const QByteArray instance = argv[2], className = argv[3];
    const int count = std::atoi(argv[4]);
    const bool dock = argc > 5 && std::strcmp(argv[5], "--dock") == 0;
    const bool above = argc > 5 && std::strcmp(argv[5], "--above") == 0;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    QList<QWidget*> windows;
    for (int i = 0; i < count; ++i) {
        auto* w = new QWidget(nullptr, above ? Qt::WindowStaysOnTopHint : Qt::WindowFlags());
        w->setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(className)).arg(i + 1));
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(new QLabel(w->windowTitle(), w));
        w->resize(320, 200);
        w->move(100 + 60 * i, 120 + 40 * i);
        // Asking for the id creates the native window, so its properties can be set before it is
        // shown and the window manager first sees it.
        w->winId();
        // WM_CLASS is two strings, instance then class, each ended by a NUL: "a" and "B" make four
        // bytes.
        const QByteArray wmClass = instance + '\0' + className + '\0';
        xcb_connection_t* conn = x11->connection();
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, uint32_t(w->winId()), XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.constData());
        if (dock) {
            auto intern = [conn](const char* name) {
                xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                    conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
                const uint32_t atom = r ? r->atom : 0;
                free(r);
                return atom;
            };
            const uint32_t type = intern("_NET_WM_WINDOW_TYPE_DOCK");
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, uint32_t(w->winId()),
                                intern("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        }
        w->show();
        windows.append(w);
    }
    QString ids;
    for (QWidget* w : windows)
        ids += QString::number(w->winId()) + u' ';
    std::printf("%s\n", qPrintable(ids.trimmed()));
    // Standard output to a pipe is buffered, and the parent is waiting for this line.
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        // End of input or an error quits; bytes that do arrive are dropped. A parent that dies
        // closes the pipe too, so no child is left behind.
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    const int code = app.exec();
    qDeleteAll(windows);
    return code;
}

ClientWindows::~ClientWindows() {
    if (!process) return;
    process->closeWriteChannel();
    // Three seconds to leave by itself, then it is killed and reaped.
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished();
    }
}

ClientWindows startClientWindows(const QString& instance, const QString& className, int count,
                                 const QStringList& extra) {
    ClientWindows client;
    client.process = std::make_unique<QProcess>();
    client.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.process->start(
        QCoreApplication::applicationFilePath(),
        QStringList{QStringLiteral("--client-windows"), instance, className, QString::number(count)} + extra);
    QElapsedTimer timer;
    timer.start();
    // Stops at the first complete line or after 15 seconds. With no output by then, the list of
    // windows comes back empty.
    while (timer.elapsed() < 15000 && !client.process->canReadLine())
        client.process->waitForReadyRead(100);
    for (const QByteArray& id : client.process->readLine().trimmed().split(' '))
        if (!id.isEmpty()) client.windows.append(id.toUInt());
    return client;
}

} // namespace QuillmereTest
