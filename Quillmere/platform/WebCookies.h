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
    // Answers with the current cookies once the store has reported what it held at start.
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

// The cookies of the shared web profile (platform/WebProfile).
class ProfileCookies : public WebCookies {
    Q_OBJECT
public:
    // How long the first list waits for the stored cookies when the store reports none.
    static constexpr int loadSettleMs = 1500;
    // How long a removal waits for the store to report it.
    static constexpr int removalTimeoutMs = 5000;

    explicit ProfileCookies(QWebEngineCookieStore* store, QObject* parent = nullptr);
    void list(QObject* context, std::function<void(QList<CookieKey>)> done) override;
    void remove(const QList<CookieKey>& cookies, QObject* context, std::function<void()> done) override;

    // The mirror as it stands (no waiting).
    QList<CookieKey> current() const { return m_cookies; }
    bool isLoaded() const { return m_loaded; }

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);
    void markLoaded();
    void settleRemovals();

    struct PendingRemoval {
        QList<CookieKey> left;
        QPointer<QObject> context;
        std::function<void()> done;
        QTimer* timer = nullptr;
    };

    QPointer<QWebEngineCookieStore> m_store;
    QList<CookieKey> m_cookies;
    bool m_loaded = false;
    bool m_settleQueued = false;
    QTimer m_loadSettle;
    QList<std::pair<QPointer<QObject>, std::function<void(QList<CookieKey>)>>> m_waiting;
    QList<PendingRemoval*> m_removals;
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
