#pragma once

#include <QWebEnginePage>

#include <functional>

// The page of a viewer's web view: every navigation request goes to the viewer's policy, the page never
// makes a window of its own, and its console messages stay with it.
class StudyWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Answers whether the page may go to url; called on the engine's callback, so it must not block
    // and acts on its decision later.
    using NavigationPolicy = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

    StudyWebPage(QWebEngineProfile* profile, NavigationPolicy policy, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    NavigationPolicy m_policy;
};
