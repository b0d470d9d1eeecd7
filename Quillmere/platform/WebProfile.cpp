#include "platform/WebProfile.h"

#include "model/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

void prepareWebEngine() {
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString webProfileStoragePath() {
    return dataFolderURL() + QStringLiteral("/WebEngine");
}

namespace {
// Qt 6.4 sets a named profile up in its default folder (below the app's data location, outside our data
// folder) before it can be given its own, and writes the preferences it had there shortly after, from
// another thread. Only that file, and the folders it leaves empty, are removed: once it is there, and
// at quit.
void removeLeftoversOf(const QString& storageName) {
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty()) return;
    const QString engine = appData + QStringLiteral("/QtWebEngine");
    const QString folder = engine + QLatin1Char('/') + storageName;
    if (webProfileStoragePath().startsWith(folder)) return;
    QFile::remove(folder + QStringLiteral("/user_prefs.json"));
    QDir dir;
    for (const QString& path : {folder, engine, appData})
        if (!dir.rmdir(path)) break; // not empty: something else lives there
}
} // namespace

QWebEngineProfile* sharedWebProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (profile) return profile;
    const QString storage = webProfileStoragePath();
    QDir().mkpath(storage);
    profile = new QWebEngineProfile(QStringLiteral("Quillmere"), QCoreApplication::instance());
    profile->setPersistentStoragePath(storage);
    const QString name = profile->storageName();
    removeLeftoversOf(name);
    for (int delay : defaultStorageSweepsMs)
        QTimer::singleShot(delay, profile, [name] { removeLeftoversOf(name); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, profile, [name] { removeLeftoversOf(name); });
    profile->setCachePath(storage + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpUserAgent(QString::fromLatin1(desktopUserAgent));
    QWebEngineSettings* settings = profile->settings();
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}
