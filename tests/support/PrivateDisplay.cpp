#include "PrivateDisplay.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QuillmereTest {
namespace {
constexpr int startTimeoutMs = 10000;
// openbox's first start in a fresh cache folder builds the font cache, slow on a busy machine.
constexpr int windowManagerTimeoutMs = 60000;

// Starts program with its output to /dev/null; descriptors without FD_CLOEXEC stay open in it.
pid_t spawn(const QStringList& program) {
    QList<QByteArray> bytes;
    for (const QString& a : program)
        bytes.append(a.toLocal8Bit());
    QList<char*> argv;
    for (QByteArray& b : bytes)
        argv.append(b.data());
    argv.append(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv.first(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

// Whether a window manager has announced itself on the display's root window.
bool windowManagerRuns(const QByteArray& display) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_NONE) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = p && xcb_get_property_value_length(p) == 4;
            std::free(p);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return found;
}
} // namespace

PrivateDisplay::~PrivateDisplay() {
    stop(m_windowManager);
    stop(m_server);
}

bool PrivateDisplay::start(QSize size, Bindings bindings) {
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The server picks a free display itself and writes its number to the pipe: no race with others.
    m_server = spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(fds[1]),
                      QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ::close(fds[1]);
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (m_server && ::poll(&p, 1, startTimeoutMs) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.append(c);
    }
    ::close(fds[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_name.toLocal8Bit());
    const QByteArray rc = bindings == Bindings::Stock
                              ? QByteArray("/etc/xdg/openbox/rc.xml")
                              : QByteArray(QUILLMERE_FIXTURES) + "/../../tools/openbox-rc.xml";
    const QStringList windowManager{QStringLiteral("openbox"), QStringLiteral("--config-file"),
                                    QString::fromLocal8Bit(rc)};
    m_windowManager = spawn(windowManager);
    int restarts = 1; // a window manager that ends before it has announced itself gets one more go
    QElapsedTimer waited;
    waited.start();
    while (!windowManagerRuns(m_name.toLocal8Bit())) {
        int status = 0;
        if (m_windowManager && ::waitpid(m_windowManager, &status, WNOHANG) == m_windowManager) {
            m_windowManager = restarts-- > 0 ? spawn(windowManager) : 0;
            if (!m_windowManager) {
                m_error = QStringLiteral("openbox ended on %1 (status %2)").arg(m_name).arg(status);
                return false;
            }
        }
        if (!m_windowManager || waited.elapsed() > windowManagerTimeoutMs) {
            m_error = QStringLiteral("openbox did not start on %1").arg(m_name);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool PrivateDisplay::run(const QStringList& program) {
    pid_t pid = spawn(program);
    int status = 0;
    if (!pid || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_error = program.join(QLatin1Char(' ')) + QStringLiteral(" failed");
        return false;
    }
    return true;
}

bool PrivateDisplay::setMonitors(const QList<QRect>& monitors) {
    const QString xrandr = QStringLiteral("xrandr");
    const QString display = QStringLiteral("--display");
    for (const QString& old : std::as_const(m_monitors))
        if (!run({xrandr, display, m_name, QStringLiteral("--delmonitor"), old})) return false;
    m_monitors.clear();
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect& r = monitors[i];
        const QString monitor = QStringLiteral("monitor-%1").arg(i + 1);
        // Width/mm x height/mm + x + y; the first takes the server's one output, the others none.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(r.width())
                                     .arg(r.width() / 4)
                                     .arg(r.height())
                                     .arg(r.height() / 4)
                                     .arg(r.x())
                                     .arg(r.y());
        if (!run({xrandr, display, m_name, QStringLiteral("--setmonitor"), monitor, geometry,
                  i == 0 ? QStringLiteral("screen") : QStringLiteral("none")}))
            return false;
        m_monitors.append(monitor);
    }
    return true;
}

} // namespace QuillmereTest
