#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QNetworkCookie;
class QWebEngineCookieStore;
class QWebEnginePage;
class QWebEngineProfile;

// What is kept of a cookie: enough to recognise and delete it, never its value.
struct CookieKey {
    QByteArray name;
    QString domain; // as the engine reports it: ".example.com" for a domain cookie
    QString path;
    bool secure = false; // deleting needs the scheme the cookie is sent with

    // The domain without a leading dot.
    QString host() const;
    friend bool operator==(const CookieKey&, const CookieKey&) = default;
};

// The cookies of the application's web profile. The engine's cookie store has no list call, so the real
// store keeps a mirror of names, domains and paths through its added and removed notifications.
class WebCookies : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Answers, always later on the main thread, with the current cookies.
    virtual void list(QObject* context, std::function<void(QList<CookieKey>)> done) = 0;
    // Deletes the cookies and answers once their removal has been reported (or after a time limit).
    virtual void remove(const QList<CookieKey>& cookies, QObject* context, std::function<void()> done) = 0;

Q_SIGNALS:
    // A cookie was added or removed.
    void changed();
};

// The process-wide cookies: the shared web profile's, or those installed for a test.
WebCookies& webCookies();
// Replaces what webCookies() returns (not owned); nullptr restores the profile's.
void setWebCookiesForTesting(WebCookies* cookies);

// The cookies of the shared web profile (platform/WebProfile). The engine's store has no list call, and
// on this engine loadAllCookies() reports none of the cookies kept from earlier sessions, so the mirror
// starts from the engine's own cookie file (names, domains, paths and flags only, never a value, read
// once before the engine touches it) and follows the store's added and removed notifications from then
// on. A file that cannot be read starts the mirror empty.
class ProfileCookies : public WebCookies {
    Q_OBJECT
public:
    // How long a removal waits for the store to report it.
    static constexpr int removalTimeoutMs = 5000;

    explicit ProfileCookies(QWebEngineProfile* profile, QObject* parent = nullptr);
    void list(QObject* context, std::function<void(QList<CookieKey>)> done) override;
    void remove(const QList<CookieKey>& cookies, QObject* context, std::function<void()> done) override;

    // The mirror as it stands (no waiting).
    QList<CookieKey> current() const { return m_cookies; }

    // The persistent, unexpired cookies in an engine cookie database, opened read-only; none when the
    // file is missing, locked or of another form.
    static QList<CookieKey> readCookieFile(const QString& path);
    // The cookie database of a profile kept in the given storage folder; empty when there is none.
    static QString cookieFileIn(const QString& storageFolder);

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);
    void settleRemovals();

    struct PendingRemoval {
        QList<CookieKey> left;
        QPointer<QObject> context;
        std::function<void()> done;
        QTimer* timer = nullptr;
    };

    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEngineCookieStore> m_store;
    QList<CookieKey> m_cookies;
    QList<PendingRemoval*> m_removals;
    // The store acts only once a page of the profile has loaded; a blank one is kept while removals wait.
    QPointer<QWebEnginePage> m_wakePage;
};

// A cookie list in memory: answers at once; removal drops the cookies.
class FakeWebCookies : public WebCookies {
    Q_OBJECT
public:
    using WebCookies::WebCookies;
    void list(QObject* context, std::function<void(QList<CookieKey>)> done) override;
    void remove(const QList<CookieKey>& cookies, QObject* context, std::function<void()> done) override;

    QList<CookieKey> cookies;
    QList<CookieKey> removed;
};
