#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray& privateFolder() {
    static QByteArray folder;
    return folder;
}

void removePrivateFolder() {
    if (!privateFolder().isEmpty()) QDir(QString::fromLocal8Bit(privateFolder())).removeRecursively();
}

pid_t s_bus = 0;

void stopPrivateBus() {
    if (s_bus <= 0) return;
    ::kill(s_bus, SIGTERM);
    ::waitpid(s_bus, nullptr, 0);
    s_bus = 0;
}

// A session bus of the program's own in folder, ended with the program (also when it is killed), so
// that the web engine finds one listening instead of logging each failed connection. Returns its
// address, empty when dbus-daemon could not start.
QByteArray startPrivateBus(const QByteArray& folder) {
    const QByteArray socket = folder + "/bus";
    const QByteArray address = "--address=unix:path=" + socket;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork(); // before the application object: no other thread yet
    if (pid < 0) return {};
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            ::dup2(null, fd);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.constData(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    s_bus = pid;
    for (int i = 0; i < 250; ++i) { // up to 5 s on a busy machine
        if (QFile::exists(QString::fromLocal8Bit(socket))) return "unix:path=" + socket;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        ::usleep(20000);
    }
    stopPrivateBus();
    return {};
}

} // namespace

void QuillmereTest::isolateEnvironment() {
    if (!privateFolder().isEmpty()) return;
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty()) base = "/tmp";
    QByteArray pattern = base + "/quillmere-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort(); // never fall back to the learner's folders
    privateFolder() = pattern;
    for (const char* name : {"home", "config", "data", "cache", "tmp"}) {
        const QByteArray path = pattern + '/' + name;
        QDir().mkpath(QString::fromLocal8Bit(path));
    }
    qputenv("QUILLMERE_HOME", pattern + "/home");
    qputenv("XDG_CONFIG_HOME", pattern + "/config");
    qputenv("XDG_DATA_HOME", pattern + "/data");
    qputenv("XDG_CACHE_HOME", pattern + "/cache");
    // Temporary files of the program and of what it starts (the web engine's among them) stay inside too.
    qputenv("TMPDIR", pattern + "/tmp");
    std::atexit(removePrivateFolder);
    // Without a session bus, the D-Bus library would start one and note it in ~/.dbus: one of the
    // program's own instead (tools/run-tests gives the run one), else an address where no bus listens,
    // which makes every session-bus call fail.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QByteArray bus = startPrivateBus(pattern);
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.isEmpty() ? "unix:path=" + pattern + "/no-session-bus" : bus);
        std::atexit(stopPrivateBus); // runs before the folder is removed
    }
}

QString QuillmereTest::privateDir() {
    isolateEnvironment();
    return QString::fromLocal8Bit(privateFolder());
}

QString QuillmereTest::screenshotDir() {
    QString dir = qEnvironmentVariable("QUILLMERE_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = privateDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QString QuillmereTest::screenshotPath(const QString& name) {
    return screenshotDir() + QLatin1Char('/') + name;
}

QByteArray QuillmereTest::fixture(const QString& relativePath) {
    QFile file(QStringLiteral(QUILLMERE_FIXTURES "/") + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList QuillmereTest::shardArguments(const QObject& test, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QStringList shard = qEnvironmentVariable("QUILLMERE_TEST_SHARD").split(QLatin1Char('/'));
    const int index = shard.value(0).toInt(), count = shard.value(1).toInt();
    if (shard.size() != 2 || count < 2 || index < 0 || index >= count) return arguments;
    for (const QString& a : arguments.mid(1))
        if (!a.startsWith(QLatin1Char('-'))) return arguments; // functions named by hand run as named
    const QMetaObject* meta = test.metaObject();
    int function = 0;
    for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
        const QMetaMethod method = meta->method(m);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private) continue;
        const QByteArray name = method.name();
        if (name == "initTestCase" || name == "cleanupTestCase" || name == "init" || name == "cleanup" ||
            name.endsWith("_data") || method.parameterCount() != 0)
            continue;
        if (function++ % count == index) arguments.append(QString::fromLatin1(name));
    }
    return arguments;
}
