/*
 * Finds and clears the learner's sign-in by listing the web profile's cookies; no sign-in state is
 * kept here. Both operations pass a callback to the cookie list and filter the result with one of
 * the two predicates. Sign-out chains list, remove and finish, so the session change is raised
 * only after the removal reports back.
 */
#include "app/YouTubeSession.h"

#include "app/AppState.h"
#include "model/YouTubeService.h"
#include "platform/WebCookies.h"

#include <QPointer>

bool isYouTubeSessionCookie(const CookieKey& cookie) {
    const YouTubeService& service = youtubeService();
    return cookie.name == service.signInCookie.toUtf8() && hostMatchesDomain(cookie.host(), service.domain);
}

bool isYouTubeSignOutCookie(const CookieKey& cookie) {
    const YouTubeService& service = youtubeService();
    return hostMatchesDomain(cookie.host(), service.domain) ||
           hostMatchesDomain(cookie.host(), service.signInDomain);
}

void hasYouTubeSession(QObject* context, std::function<void(bool)> done) {
    if (!done) return;
    webCookies().list(context, [done = std::move(done)](const QList<CookieKey>& cookies) {
        done(std::any_of(cookies.begin(), cookies.end(), isYouTubeSessionCookie));
    });
}

void signOutOfYouTube(QObject* context, std::function<void()> done) {
    // Kept apart from the QPointer, which is null both when no context was given and when the
    // context has since been destroyed. done runs in the first case and is skipped in the second.
    const bool hasContext = context != nullptr;
    QPointer<QObject> caller(context);
    auto finish = [hasContext, caller, done = std::move(done)] {
        AppState::shared().raiseYouTubeSession();
        if (done && (!hasContext || caller)) done();
    };
    // The app state outlives every caller, so the sign-out completes even when its caller has gone.
    QObject* keeper = &AppState::shared();
    webCookies().list(keeper, [keeper, finish = std::move(finish)](const QList<CookieKey>& cookies) {
        QList<CookieKey> doomed;
        for (const CookieKey& cookie : cookies)
            if (isYouTubeSignOutCookie(cookie)) doomed.append(cookie);
        webCookies().remove(doomed, keeper, finish);
    });
}
