#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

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
