#pragma once

#include <QObject>

class QWebEnginePage;

// Decides when a sign-in is complete on a page: a page of the video site has finished loading while
// the sign-in cookie is present. Emits signedIn() at most once; deleting the watcher stops it, also
// while a cookie check is under way.
class SignInWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignInWatcher(QWebEnginePage* page, QObject* parent = nullptr);

    bool isSignedIn() const { return m_signedIn; }

Q_SIGNALS:
    void signedIn();

private:
    void pageFinished(QWebEnginePage* page);
    void check();

    bool m_signedIn = false;
    bool m_onSite = false; // the last page that finished loading is on the video site
};
