#pragma once

#include "support/TestEnvironment.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdio>
#include <sys/types.h>

// An X display of the program's own: Xvfb with one screen, openbox as its window manager, and RandR
// monitors that split the screen into several QScreens (Xvfb has no second output, but Qt takes each
// monitor for a screen). Made before the application object, it points DISPLAY at itself; the servers
// end with it.
namespace QuillmereTest {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // openbox with the project's configuration (Alt+Space and the like left free), or with the one it
    // ships (/etc/xdg/openbox/rc.xml), whose key bindings a learner's desktop has.
    enum class Bindings { Project, Stock };
    // Starts Xvfb (a free display number of the server's choosing) and openbox and waits until the
    // window manager runs; sets DISPLAY. Returns false, with the reason in error(), when either fails.
    bool start(QSize size, Bindings bindings = Bindings::Project);
    // Replaces the monitors with these rectangles (screen coordinates); one monitor of the whole screen
    // when empty. Qt reports the change as screens added and removed.
    bool setMonitors(const QList<QRect>& monitors);
    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    bool run(const QStringList& program);
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    QString m_name;
    QString m_error;
    QStringList m_monitors;
};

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
