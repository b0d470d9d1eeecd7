/*
 * Runs one sign-in in a web view on the shared profile and reports its end through SignInWatcher.
 * The watcher's signal sets m_finished once, and stop() removes the watcher before the page.
 */
#include "viewers/video/SignInModel.h"

#include "model/YouTubeService.h"
#include "viewers/video/SignInWatcher.h"
#include "platform/WebProfile.h"

#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

SignInModel::SignInModel(QObject* parent) : QObject(parent) {
    m_webView = new QWebEngineView();
    auto* page = new QWebEnginePage(sharedWebProfile(), m_webView);
    m_webView->setPage(page);
    m_watcher = new SignInWatcher(page, this);
    connect(m_watcher, &SignInWatcher::signedIn, this, [this] {
        if (m_finished) return;
        m_finished = true;
        Q_EMIT finishedChanged();
    });
    page->load(QWebEngineHttpRequest(youtubeService().signInURL()));
}

SignInModel::~SignInModel() {
    // Deletes the view only while it has no parent widget; a parent deletes it itself, and the
    // QPointer is then null.
    if (m_webView && !m_webView->parent()) delete m_webView.data();
}

void SignInModel::stop() {
    delete m_watcher.data();
    if (!m_webView) return;
    m_webView->page()->triggerAction(QWebEnginePage::Stop);
    m_webView->deleteLater();
}
