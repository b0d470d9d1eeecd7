#include "platform/WebCookies.h"

#include "platform/WebProfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <sqlite3.h>

#include <algorithm>

namespace {

// A QPointer turns null when the test's object is destroyed, and webCookies() then falls back to
// the profile's cookies.
QPointer<WebCookies>& installed() {
    static QPointer<WebCookies> cookies;
    return cookies;
}

bool testing = false;

// The value is not part of the key, so a cookie set again with a new value maps to the same key.
CookieKey keyOf(const QNetworkCookie& cookie) {
    return CookieKey{cookie.name(), cookie.domain(), cookie.path(), cookie.isSecure()};
}

} // namespace

QString CookieKey::host() const {
    // ".example.com" becomes "example.com", as the leading dot cannot be part of a URL's host.
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

WebCookies& webCookies() {
    if (testing && installed()) return *installed();
    static QPointer<ProfileCookies> profile;
    if (!profile) profile = new ProfileCookies(sharedWebProfile(), QCoreApplication::instance());
    return *profile;
}

void setWebCookiesForTesting(WebCookies* cookies) {
    installed() = cookies;
    testing = cookies != nullptr;
}

// ---- ProfileCookies ----

ProfileCookies::ProfileCookies(QWebEngineProfile* profile, QObject* parent)
    : WebCookies(parent), m_profile(profile), m_store(profile ? profile->cookieStore() : nullptr) {
    QWebEngineCookieStore* store = m_store;
    if (!store) return;
    if (const QString file = cookieFileIn(profile->persistentStoragePath()); !file.isEmpty())
        m_cookies = readCookieFile(file);
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &ProfileCookies::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookies::removed);
    // Where the engine does report its stored cookies, they join the mirror like any addition.
    store->loadAllCookies();
}

QString ProfileCookies::cookieFileIn(const QString& storageFolder) {
    if (storageFolder.isEmpty()) return {};
    // Newer engines keep it in a subfolder.
    for (const QString& name : {QStringLiteral("Cookies"), QStringLiteral("Network/Cookies")}) {
        const QString path = QDir(storageFolder).filePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QList<CookieKey> ProfileCookies::readCookieFile(const QString& path) {
    QList<CookieKey> cookies;
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return cookies;
    }
    sqlite3_busy_timeout(db, 200);
    // Expiry in microseconds since 1601-01-01 UTC; the persistence column was renamed once.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000 + 11644473600000000LL;
    sqlite3_stmt* statement = nullptr;
    for (const char* persistent : {"is_persistent", "has_expires"}) {
        const QByteArray sql = QByteArray("SELECT host_key, name, path, is_secure FROM cookies WHERE ") +
                               persistent + " = 1 AND expires_utc > ?1";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) break;
        statement = nullptr;
    }
    if (statement) {
        sqlite3_bind_int64(statement, 1, now);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [statement](int column) {
                return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                  sqlite3_column_bytes(statement, column));
            };
            CookieKey key{text(1), QString::fromUtf8(text(0)), QString::fromUtf8(text(2)),
                          sqlite3_column_int(statement, 3) != 0};
            if (!key.name.isEmpty() && !cookies.contains(key)) cookies.append(key);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return cookies;
}

void ProfileCookies::added(const QNetworkCookie& cookie) {
    const CookieKey key = keyOf(cookie);
    if (!m_cookies.contains(key)) m_cookies.append(key);
    Q_EMIT changed();
}

void ProfileCookies::removed(const QNetworkCookie& cookie) {
    const CookieKey key = keyOf(cookie);
    m_cookies.removeAll(key);
    // One report can complete several requests, since each keeps its own list of keys still to go.
    for (PendingRemoval* removal : std::as_const(m_removals))
        removal->left.removeAll(key);
    settleRemovals();
    Q_EMIT changed();
}

void ProfileCookies::list(QObject* context, std::function<void(QList<CookieKey>)> done) {
    if (!done) return;
    QPointer<QObject> guard(context);
    // Always later, so callers see one behaviour.
    QTimer::singleShot(0, this, [this, guard, done = std::move(done)] {
        if (guard) done(m_cookies);
    });
}

void ProfileCookies::remove(const QList<CookieKey>& cookies, QObject* context, std::function<void()> done) {
    auto* removal = new PendingRemoval{cookies, context, std::move(done), new QTimer(this)};
    removal->timer->setSingleShot(true);
    removal->timer->setInterval(removalTimeoutMs);
    connect(removal->timer, &QTimer::timeout, this, [this, removal] {
        removal->left.clear();
        settleRemovals();
    });
    m_removals.append(removal);
    if (m_profile && !m_wakePage && !cookies.isEmpty()) {
        m_wakePage = new QWebEnginePage(m_profile, this);
        m_wakePage->setHtml(QString());
    }
    for (const CookieKey& key : cookies) {
        if (!m_store) break;
        QNetworkCookie cookie(key.name);
        cookie.setDomain(key.domain);
        cookie.setPath(key.path);
        cookie.setSecure(key.secure);
        // The origin the cookie is sent to; the store deletes it by name for that address.
        QUrl origin;
        origin.setScheme(key.secure ? QStringLiteral("https") : QStringLiteral("http"));
        origin.setHost(key.host());
        origin.setPath(key.path.isEmpty() ? QStringLiteral("/") : key.path);
        m_store->deleteCookie(cookie, origin);
    }
    if (!m_store) removal->left.clear();
    removal->timer->start();
    // Cookies no longer in the mirror are gone already.
    removal->left.erase(std::remove_if(removal->left.begin(), removal->left.end(),
                                       [this](const CookieKey& key) { return !m_cookies.contains(key); }),
                        removal->left.end());
    QTimer::singleShot(0, this, &ProfileCookies::settleRemovals);
}

void ProfileCookies::settleRemovals() {
    for (qsizetype i = 0; i < m_removals.size();) {
        PendingRemoval* removal = m_removals.at(i);
        if (!removal->left.isEmpty()) {
            ++i;
            continue;
        }
        m_removals.removeAt(i);
        removal->timer->stop();
        removal->timer->deleteLater();
        if (removal->context && removal->done) removal->done();
        delete removal;
    }
    if (m_removals.isEmpty() && m_wakePage) m_wakePage->deleteLater();
}

// ---- FakeWebCookies ----

void FakeWebCookies::list(QObject* context, std::function<void(QList<CookieKey>)> done) {
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, this, [this, guard, done = std::move(done)] {
        // Reads the list when the timer fires, so changes made after the call are included.
        if (guard && done) done(cookies);
    });
}

void FakeWebCookies::remove(const QList<CookieKey>& list, QObject* context, std::function<void()> done) {
    // Keys are recorded in removed even when no such cookie was present.
    for (const CookieKey& key : list) {
        cookies.removeAll(key);
        removed.append(key);
    }
    Q_EMIT changed();
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, this, [guard, done = std::move(done)] {
        if (guard && done) done();
    });
}
