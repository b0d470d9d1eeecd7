#include "PrivateDisplay.h"

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QuillmereTest {
namespace {
// Applies to each wait for another byte from the pipe, not to the startup as a whole.
constexpr int startTimeoutMs = 10000;
// openbox's first start in a fresh cache folder builds the font cache, slow on a busy machine.
constexpr int windowManagerTimeoutMs = 60000;

// Starts program with its output to /dev/null, in this environment with the given variables replaced;
// descriptors without FD_CLOEXEC stay open in it. It ends with this process however that ends: a crash or
// a test runner's kill leaves no destructor to stop the servers.
pid_t spawn(const QStringList& program, const QList<QByteArray>& replaced = {}) {
    QList<QByteArray> bytes;
    for (const QString& a : program)
        bytes.append(a.toLocal8Bit());
    QList<char*> argv;
    for (QByteArray& b : bytes)
        argv.append(b.data());
    argv.append(nullptr);
    QList<QByteArray> environment = replaced;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const QByteArray& r) { return r.startsWith(name); }))
            environment.append(entry);
    }
    QList<char*> envp;
    for (QByteArray& e : environment)
        envp.append(e.data());
    envp.append(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) { // only async-signal-safe calls until exec
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvpe(argv.first(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid > 0 ? pid : 0;
}

void stop(pid_t& pid) {
    // The guard matters: kill() with pid 0 would signal the program's own process group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // The child has been reaped by now and its pid may be reused, so it must not be signalled
    // again.
    pid = 0;
}

// The first line a starting server writes to fd, without its line end; empty when none comes in time.
QByteArray readLine(int fd) {
    QByteArray line;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, startTimeoutMs) > 0) {
        char c;
        if (::read(fd, &c, 1) != 1 || c == '\n') break;
        line.append(c);
    }
    return line;
}

// Whether a window manager has announced itself on the display's root window.
bool windowManagerRuns(const QByteArray& display) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        // The 1 means "only if it exists": until some client has created the atom the answer is
        // XCB_NONE, and no window manager is there yet.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_NONE) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // The property holds one window id of 32 bits, hence 4 bytes; a missing property has
            // length 0.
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
    stop(m_bus);
    if (!m_busFolder.isEmpty()) QDir(m_busFolder).removeRecursively();
}

QByteArray PrivateDisplay::startBus() {
    // xfwm4 ends without its settings service, which it reaches on the session bus: a bus of its own,
    // so nothing outlives the display (the service ends with the bus).
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/quillmere-wm-bus.XXXXXX";
    if (!::mkdtemp(folder.data())) return {};
    m_busFolder = QString::fromLocal8Bit(folder);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The bus prints its address once it listens.
    m_bus = spawn({QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=unix:path=") + m_busFolder + QStringLiteral("/bus"),
                   QStringLiteral("--print-address=%1").arg(fds[1])});
    ::close(fds[1]);
    const QByteArray address = m_bus ? readLine(fds[0]) : QByteArray();
    ::close(fds[0]);
    return address;
}

PrivateDisplay::WindowManager PrivateDisplay::windowManagerFromEnvironment() {
    const QString name = qEnvironmentVariable("QUILLMERE_TEST_WINDOW_MANAGER");
    for (WindowManager wm : {WindowManager::Xfwm4, WindowManager::Xfwm4Compositing})
        if (name == windowManagerName(wm)) return wm;
    return WindowManager::Openbox;
}

QString PrivateDisplay::windowManagerName(WindowManager wm) {
    switch (wm) {
    case WindowManager::Xfwm4:
        return QStringLiteral("xfwm4");
    case WindowManager::Xfwm4Compositing:
        return QStringLiteral("xfwm4-compositing");
    case WindowManager::Openbox:
        break;
    }
    return QStringLiteral("openbox");
}

bool PrivateDisplay::start(QSize size, Bindings bindings) {
    return start(size, WindowManager::Openbox, bindings);
}

bool PrivateDisplay::start(QSize size, WindowManager wm, Bindings bindings) {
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
    const QByteArray number = m_server ? readLine(fds[0]) : QByteArray();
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
    QStringList windowManager{QStringLiteral("openbox"), QStringLiteral("--config-file"),
                              QString::fromLocal8Bit(rc)};
    if (wm != WindowManager::Openbox)
        windowManager = {QStringLiteral("xfwm4"), QStringLiteral("--sm-client-disable"),
                         wm == WindowManager::Xfwm4Compositing ? QStringLiteral("--compositor=on")
                                                               : QStringLiteral("--compositor=off")};
    const QString wmName = windowManager.first();
    QList<QByteArray> wmEnvironment;
    if (wm != WindowManager::Openbox) {
        const QByteArray bus = startBus();
        if (bus.isEmpty()) {
            m_error = QStringLiteral("no session bus for %1").arg(wmName);
            return false;
        }
        // No accessibility bus either: its launcher would outlive the display.
        wmEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + bus, "NO_AT_BRIDGE=1", "GTK_A11Y=none"};
    }
    m_windowManager = spawn(windowManager, wmEnvironment);
    // A window manager that ends before it has announced itself gets a few more goes (on a busy machine
    // xfwm4 now and then gives up at once when its settings service is slow to come up).
    int restarts = 3;
    QElapsedTimer waited;
    waited.start();
    while (!windowManagerRuns(m_name.toLocal8Bit())) {
        int status = 0;
        if (m_windowManager && ::waitpid(m_windowManager, &status, WNOHANG) == m_windowManager) {
            if (restarts > 0) QThread::msleep(200);
            m_windowManager = restarts-- > 0 ? spawn(windowManager, wmEnvironment) : 0;
            if (!m_windowManager) {
                m_error = QStringLiteral("%1 ended on %2 (status %3)").arg(wmName, m_name).arg(status);
                return false;
            }
        }
        if (!m_windowManager || waited.elapsed() > windowManagerTimeoutMs) {
            m_error = QStringLiteral("%1 did not start on %2").arg(wmName, m_name);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool PrivateDisplay::run(const QStringList& program) {
    pid_t pid = spawn(program);
    int status = 0;
    // Success means a normal exit with code 0; death by a signal counts as failure. The program's
    // output went to /dev/null, so the error can name just the command.
    if (!pid || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_error = program.join(QLatin1Char(' ')) + QStringLiteral(" failed");
        return false;
    }
    return true;
}

bool PrivateDisplay::setMonitors(const QList<QRect>& monitors) {
    const QString xrandr = QStringLiteral("xrandr");
    const QString display = QStringLiteral("--display");
    // The old monitors go first because the new ones reuse their names, counted from monitor-1.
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
        // Recorded after xrandr has accepted it, so that the next call deletes it, even if a later
        // rectangle fails.
        m_monitors.append(monitor);
    }
    return true;
}

int runUnderEachWindowManager(int argc, char** argv, const std::function<int()>& body) {
    if (!qEnvironmentVariableIsEmpty("QUILLMERE_TEST_WINDOW_MANAGER")) {
        isolateEnvironment();
        PrivateDisplay display;
        if (!display.start(QSize(1600, 1000), PrivateDisplay::windowManagerFromEnvironment())) {
            std::printf("no private display: %s\n", qPrintable(display.error()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        return body();
    }
    (void)argc;
    int result = 0;
    for (PrivateDisplay::WindowManager wm :
         {PrivateDisplay::WindowManager::Openbox, PrivateDisplay::WindowManager::Xfwm4}) {
        const QByteArray name = PrivateDisplay::windowManagerName(wm).toLatin1();
        std::printf("-- under %s\n", name.constData());
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QUILLMERE_TEST_WINDOW_MANAGER", name.constData(), 1);
            ::execv("/proc/self/exe", argv);
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            if (!result) result = 1;
    }
    return result;
}

} // namespace QuillmereTest
