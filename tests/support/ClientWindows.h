#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>

// Real second X11 clients for tests: the test program started again as a child process that shows small
// windows of its own. A test program with its own main() calls runClientWindowsIfAsked() first.
namespace QuillmereTest {

// In the child: shows `count` windows with WM_CLASS (instance, className) and returns the exit code of
// its event loop; in the test program (no "--client-windows" argument) returns -1.
int runClientWindowsIfAsked(int argc, char** argv);

// Starts a child with `count` windows (extra "--dock": dock windows; "--above": always on top); waits
// until it reports their X window ids (in `windows`). The child exits when its stdin closes or the process
// is destroyed.
struct ClientWindows {
    ClientWindows() = default;
    ClientWindows(ClientWindows&&) = default;
    ClientWindows& operator=(ClientWindows&&) = default;
    ~ClientWindows();
    std::unique_ptr<QProcess> process;
    QList<quint32> windows;
    qint64 pid() const { return process ? process->processId() : 0; }
};
ClientWindows startClientWindows(const QString& instance, const QString& className, int count = 1,
                                 const QStringList& extra = {});

} // namespace QuillmereTest

#define QUILLMERE_TEST_MAIN_WITH_CLIENTS(TestObject)                                                         \
    int main(int argc, char** argv) {                                                                        \
        if (int code = QuillmereTest::runClientWindowsIfAsked(argc, argv); code >= 0) return code;           \
        QuillmereTest::isolateEnvironment();                                                                 \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
