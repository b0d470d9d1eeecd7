#include "platform/WebCookies.h"

#include "platform/WebProfile.h"

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <algorithm>

namespace {

QPointer<WebCookies>& installed() {
    static QPointer<WebCookies> cookies;
    return cookies;
}

bool testing = false;

CookieKey keyOf(const QNetworkCookie& cookie) {
    return CookieKey{cookie.name(), cookie.domain(), cookie.path(), cookie.isSecure()};
}

} // namespace

QString CookieKey::host() const {
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

WebCookies& webCookies() {
    if (testing && installed()) return *installed();
    static QPointer<ProfileCookies> profile;
    if (!profile)
        profile = new ProfileCookies(sharedWebProfile()->cookieStore(), QCoreApplication::instance());
    return *profile;
}

void setWebCookiesForTesting(WebCookies* cookies) {
    installed() = cookies;
    testing = cookies != nullptr;
}

// ---- ProfileCookies ----

ProfileCookies::ProfileCookies(QWebEngineCookieStore* store, QObject* parent)
    : WebCookies(parent), m_store(store) {
    m_loadSettle.setSingleShot(true);
    m_loadSettle.setInterval(loadSettleMs);
    connect(&m_loadSettle, &QTimer::timeout, this, &ProfileCookies::markLoaded);
    if (!store) {
        m_loaded = true;
        return;
    }
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &ProfileCookies::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookies::removed);
    // The stored cookies arrive as one run of additions; an empty store reports nothing at all.
    store->loadAllCookies();
    m_loadSettle.start();
}

void ProfileCookies::added(const QNetworkCookie& cookie) {
    const CookieKey key = keyOf(cookie);
    if (!m_cookies.contains(key)) m_cookies.append(key);
    // The list is complete once the run of additions has ended.
    if (!m_loaded && !m_settleQueued) {
        m_settleQueued = true;
        QTimer::singleShot(0, this, &ProfileCookies::markLoaded);
    }
    Q_EMIT changed();
}

void ProfileCookies::removed(const QNetworkCookie& cookie) {
    const CookieKey key = keyOf(cookie);
    m_cookies.removeAll(key);
    for (PendingRemoval* removal : std::as_const(m_removals))
        removal->left.removeAll(key);
    settleRemovals();
    Q_EMIT changed();
}

void ProfileCookies::markLoaded() {
    if (m_loaded) return;
    m_loaded = true;
    m_loadSettle.stop();
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [context, done] : waiting)
        if (context) done(m_cookies);
}

void ProfileCookies::list(QObject* context, std::function<void(QList<CookieKey>)> done) {
    if (!done) return;
    QPointer<QObject> guard(context);
    if (!m_loaded) {
        m_waiting.append({guard, std::move(done)});
        return;
    }
    // Always later, so callers see one behaviour.
    QTimer::singleShot(0, this, [guard, done = std::move(done), cookies = m_cookies] {
        if (guard) done(cookies);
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
}

// ---- FakeWebCookies ----

void FakeWebCookies::list(QObject* context, std::function<void(QList<CookieKey>)> done) {
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, this, [this, guard, done = std::move(done)] {
        if (guard && done) done(cookies);
    });
}

void FakeWebCookies::remove(const QList<CookieKey>& list, QObject* context, std::function<void()> done) {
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
