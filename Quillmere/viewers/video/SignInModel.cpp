/*
 * Loads the sign-in page and watches for the moment a session exists. Two events lead to check():
 * a finished page on the video site, and a cookie change while such a page is showing. The session
 * answer arrives through a callback, and m_finished keeps the signal to one emission.
 */
#include "viewers/video/SignInModel.h"

#include "model/YouTubeService.h"
#include "platform/WebCookies.h"
#include "platform/WebProfile.h"
#include "app/YouTubeSession.h"

#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

SignInModel::SignInModel(QObject* parent) : QObject(parent) {
    m_webView = new QWebEngineView();
    auto* page = new QWebEnginePage(sharedWebProfile(), m_webView);
    m_webView->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, &SignInModel::pageFinished);
    // The store may report the sign-in cookie only after the page that set it has finished.
    connect(&webCookies(), &WebCookies::changed, this, [this] {
        if (m_onSite && !m_finished) check();
    });
    page->load(QWebEngineHttpRequest(youtubeService().signInURL()));
}

SignInModel::~SignInModel() {
    // A widget that adopted the view owns it; without a parent it is deleted here.
    if (m_webView && !m_webView->parent()) delete m_webView.data();
}

void SignInModel::pageFinished(bool) {
    if (!m_webView) return;
    const QUrl url = m_webView->page()->url();
    const QString host = url.host();
    // Pages of the sign-in service itself never finish the sign-in.
    m_onSite = !host.isEmpty() && hostMatchesDomain(host, youtubeService().domain);
    if (m_onSite) check();
}

void SignInModel::check() {
    hasYouTubeSession(this, [this](bool signedIn) {
        // Several checks can be pending at once, so the flag is tested again when each answer
        // arrives.
        if (!signedIn || m_finished) return;
        m_finished = true;
        Q_EMIT finishedChanged();
    });
}
