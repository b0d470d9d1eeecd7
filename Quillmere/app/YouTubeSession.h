#pragma once

#include <QObject>

#include <functional>

struct CookieKey;

// The learner's session with the video site, kept in the shared web profile's cookies.

// Answers, on the main thread, whether the learner is signed in: a cookie with the site's sign-in
// cookie name on the site's domain (the domain itself or a subdomain). done runs while context lives.
void hasYouTubeSession(QObject* context, std::function<void(bool)> done);

// Deletes every cookie of the video site and of the sign-in service (their domains and subdomains),
// waits until the store has removed them, then raises AppState::youtubeSession (also when there was
// nothing to delete). Other sites' cookies and other website data stay. done runs while context lives.
void signOutOfYouTube(QObject* context = nullptr, std::function<void()> done = {});

// The cookie says the learner is signed in.
bool isYouTubeSessionCookie(const CookieKey& cookie);
// The cookie goes at sign-out.
bool isYouTubeSignOutCookie(const CookieKey& cookie);
