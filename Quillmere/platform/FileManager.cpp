/*
 * Shows a path in the desktop's file manager over D-Bus, or opens its folder when that is not
 * possible. revealInFileManager goes through fileManager, which gives the test's object if one is
 * set and otherwise a shared desktop one, created on first use.
 */
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");

FileManager* g_testManager = nullptr;
DesktopFileManager* g_desktop = nullptr;

void destroyDesktop() {
    delete g_desktop;
    g_desktop = nullptr;
}

// A path that does not exist is treated like a file, so its parent folder is opened.
bool openFolderOf(const QString& absolutePath) {
    const QFileInfo info(absolutePath);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

FileManager& fileManager() {
    if (g_testManager) return *g_testManager;
    if (!g_desktop) {
        g_desktop = new DesktopFileManager;
        // Goes with the application object, while the bus connection still exists.
        qAddPostRoutine(destroyDesktop);
    }
    return *g_desktop;
}

void setFileManagerForTesting(FileManager* manager) {
    g_testManager = manager;
}

bool revealInFileManager(const QString& path) {
    return fileManager().reveal(path);
}

DesktopFileManager::DesktopFileManager(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {}

bool DesktopFileManager::fileManagerAvailable() const {
    if (!m_bus.isConnected()) return false;
    QDBusConnectionInterface* bus = m_bus.interface();
    if (!bus) return false;
    // value is false when the query itself fails, and the startable services are then tried.
    if (bus->isServiceRegistered(kService).value()) return true;
    const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kService);
}

bool DesktopFileManager::reveal(const QString& path) {
    if (path.isEmpty()) return false;
    // Made absolute, because the file manager is another process with its own working directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!fileManagerAvailable()) return openFolderOf(absolute);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kObjectPath, kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, so a space goes out as "%20", and then a startup id, left
    // empty here.
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // The call does not block: true is returned before the answer is known. An error, including no
    // reply within callTimeoutMs, opens the folder later.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [absolute](QDBusPendingCallWatcher* finished) {
        if (finished->isError()) openFolderOf(absolute);
        // Deleted later, as the watcher is still emitting its own signal here.
        finished->deleteLater();
    });
    return true;
}
