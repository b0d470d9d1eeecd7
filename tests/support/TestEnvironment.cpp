#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <cstdlib>
#include <unistd.h>

namespace {

QByteArray& privateFolder() {
    static QByteArray folder;
    return folder;
}

void removePrivateFolder() {
    if (!privateFolder().isEmpty()) QDir(QString::fromLocal8Bit(privateFolder())).removeRecursively();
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
    // Without a session bus, the D-Bus library would start one and note it in ~/.dbus; an address
    // where no bus listens makes every session-bus call fail instead.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + pattern + "/no-session-bus");
    std::atexit(removePrivateFolder);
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
