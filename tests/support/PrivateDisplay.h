#pragma once

#include "support/ClientWindows.h"
#include "support/TestEnvironment.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdio>
#include <functional>
#include <sys/types.h>

// An X display of the program's own: Xvfb with one screen, a window manager (openbox unless told), and
// RandR monitors that split the screen into several QScreens (Xvfb has no second output, but Qt takes each
// monitor for a screen). Made before the application object, it points DISPLAY at itself; the servers
// end with it.
namespace QuillmereTest {

class PrivateDisplay {
public:
    // The window managers learners use that the tests run under; xfwm4 with or without its compositor.
    enum class WindowManager { Openbox, Xfwm4, Xfwm4Compositing };
    // The one QUILLMERE_TEST_WINDOW_MANAGER names ("openbox", "xfwm4", "xfwm4-compositing"); openbox when
    // unset or unknown.
    static WindowManager windowManagerFromEnvironment();
    static QString windowManagerName(WindowManager wm);

    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // openbox with the project's configuration (Alt+Space and the like left free), or with the one it
    // ships (/etc/xdg/openbox/rc.xml), whose key bindings a learner's desktop has.
    enum class Bindings { Project, Stock };
    // Starts Xvfb (a free display number of the server's choosing) and the window manager and waits until
    // the window manager runs; sets DISPLAY. Returns false, with the reason in error(), when either fails.
    // The bindings are openbox's.
    bool start(QSize size, Bindings bindings = Bindings::Project);
    bool start(QSize size, WindowManager wm, Bindings bindings = Bindings::Project);
    // Replaces the monitors with these rectangles (screen coordinates); one monitor of the whole screen
    // when empty. Qt reports the change as screens added and removed.
    bool setMonitors(const QList<QRect>& monitors);
    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    bool run(const QStringList& program);
    // A session bus for the window manager alone; its address, empty when it did not start.
    QByteArray startBus();
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    pid_t m_bus = 0;
    QString m_busFolder;
    QString m_name;
    QString m_error;
    QStringList m_monitors;
};

// For benchmarks: runs body under each window manager in turn (openbox, xfwm4), each time in a new process
// of this program on a private display of its own, after a heading line. Returns the first failing code.
int runUnderEachWindowManager(int argc, char** argv, const std::function<int()>& body);

} // namespace QuillmereTest

// QUILLMERE_TEST_MAIN on a display of the program's own, so that it can run beside the programs that
// share the runner's display (tests/CMakeLists.txt gives it no turn on that one).
#define QUILLMERE_TEST_MAIN_ON_OWN_DISPLAY(TestObject)                                                       \
    int main(int argc, char** argv) {                                                                        \
        QuillmereTest::isolateEnvironment();                                                                 \
        QuillmereTest::PrivateDisplay display;                                                               \
        if (!display.start(QSize(1600, 1000))) {                                                             \
            std::fprintf(stderr, "No display of its own: %s\n", qPrintable(display.error()));                \
            return 1;                                                                                        \
        }                                                                                                    \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, QuillmereTest::shardArguments(tc, argc, argv));                             \
    }

// A test program on a display of its own, under the window manager that QUILLMERE_TEST_WINDOW_MANAGER
// names (tests/CMakeLists.txt runs it once per window manager its "// window managers:" line lists), with
// real second clients (ClientWindows.h).
#define QUILLMERE_TEST_MAIN_ON_PRIVATE_DISPLAY(TestObject)                                                   \
    int main(int argc, char** argv) {                                                                        \
        if (int code = QuillmereTest::runClientWindowsIfAsked(argc, argv); code >= 0) return code;           \
        QuillmereTest::isolateEnvironment();                                                                 \
        QuillmereTest::PrivateDisplay display;                                                               \
        if (!display.start(QSize(1600, 1000),                                                                \
                           QuillmereTest::PrivateDisplay::windowManagerFromEnvironment())) {                 \
            std::fprintf(stderr, "No private display: %s\n", qPrintable(display.error()));                   \
            return 1;                                                                                        \
        }                                                                                                    \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                   \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, QuillmereTest::shardArguments(tc, argc, argv));                             \
    }
