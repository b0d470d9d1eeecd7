/*
 * Prepares the web engine's environment and builds the application's one persistent profile,
 * keeping its storage, cookies and disk cache under one folder. The folder is created before the
 * profile is pointed at it, and later calls return the same object.
 */
#include "platform/WebProfile.h"

#include "model/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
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

QWebEngineProfile* sharedWebProfile() {
    // A guarded pointer: it turns null when the application object destroys the profile, so no
    // dangling pointer is returned.
    static QPointer<QWebEngineProfile> profile;
    if (profile) return profile;
    const QString storage = webProfileStoragePath();
    QDir().mkpath(storage);
    profile = new QWebEngineProfile(QStringLiteral("Quillmere"), QCoreApplication::instance());
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(storage + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpUserAgent(QString::fromLatin1(desktopUserAgent));
    QWebEngineSettings* settings = profile->settings();
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}
