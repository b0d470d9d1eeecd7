#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>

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
    for (const char* name : {"home", "config", "data", "cache"}) {
        const QByteArray path = pattern + '/' + name;
        QDir().mkpath(QString::fromLocal8Bit(path));
    }
    qputenv("QUILLMERE_HOME", pattern + "/home");
    qputenv("XDG_CONFIG_HOME", pattern + "/config");
    qputenv("XDG_DATA_HOME", pattern + "/data");
    qputenv("XDG_CACHE_HOME", pattern + "/cache");
    // Without a session bus, the D-Bus library would start one and note it in ~/.dbus; an address
    // where no bus listens makes every session-bus call fail instead.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + pattern + "/no-session-bus");
    std::atexit(removePrivateFolder);
}
