#include "viewers/video/SignInWatcher.h"

#include "app/YouTubeSession.h"
#include "model/YouTubeService.h"
#include "platform/WebCookies.h"

#include <QWebEnginePage>

SignInWatcher::SignInWatcher(QWebEnginePage* page, QObject* parent) : QObject(parent) {
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] { pageFinished(page); });
    // The store may report the sign-in cookie only after the page that set it has finished.
    connect(&webCookies(), &WebCookies::changed, this, [this] {
        if (m_onSite && !m_signedIn) check();
    });
}

void SignInWatcher::pageFinished(QWebEnginePage* page) {
    const QString host = page->url().host();
    // Pages of the sign-in service itself never finish the sign-in.
    m_onSite = !host.isEmpty() && hostMatchesDomain(host, youtubeService().domain);
    if (m_onSite) check();
}

void SignInWatcher::check() {
    hasYouTubeSession(this, [this](bool present) {
        if (!present || m_signedIn) return;
        m_signedIn = true;
        Q_EMIT signedIn();
    });
}
