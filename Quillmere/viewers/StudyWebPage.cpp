/*
 * Passes the engine's navigation requests to the stored policy, and drops new windows and console
 * messages.
 */
#include "viewers/StudyWebPage.h"

StudyWebPage::StudyWebPage(QWebEngineProfile* profile, NavigationPolicy policy, QObject* parent)
    : QWebEnginePage(profile, parent), m_policy(std::move(policy)) {}

bool StudyWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // An empty policy refuses the request, where calling it would throw.
    return m_policy && m_policy(url, type, isMainFrame);
}

QWebEnginePage* StudyWebPage::createWindow(WebWindowType) {
    return nullptr;
}

void StudyWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                            const QString&) {}
