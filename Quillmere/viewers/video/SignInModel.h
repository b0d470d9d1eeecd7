#pragma once

#include <QObject>
#include <QPointer>

class QWebEngineView;
class SignInWatcher;

// The web view of the sign-in sheet: loads the sign-in service's login page on the shared profile (so
// the player gets the cookies at once) and sets `finished` once a page of the video site has loaded
// while the sign-in cookie is present. The application never sees a password or a cookie value.
class SignInModel : public QObject {
    Q_OBJECT
public:
    explicit SignInModel(QObject* parent = nullptr);
    ~SignInModel() override;

    QWebEngineView* webView() const { return m_webView; }
    bool finished() const { return m_finished; }
    // Ends this sign-in: the page goes and nothing it does afterwards can finish it.
    void stop();

Q_SIGNALS:
    // finished became true (once per model).
    void finishedChanged();

private:
    QPointer<QWebEngineView> m_webView;
    QPointer<SignInWatcher> m_watcher;
    bool m_finished = false;
};
