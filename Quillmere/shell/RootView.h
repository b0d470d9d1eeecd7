#pragma once

#include <QPointer>
#include <QWidget>

class LibraryView;
class WorkspaceView;
class ToastView;
class QStackedLayout;
class WrapUpSheet;
class YouTubeSignInSheet;

// The study window's content: the Library, or a fresh Workspace for each opened resource; the toast
// overlay; the wrap-up sheet while AppState holds a session to wrap up; and the video site's sign-in
// sheet while AppState asks for it.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 360;

    explicit RootView(QWidget* parent = nullptr);
    ~RootView() override;

    LibraryView* library() const { return m_library; }
    WorkspaceView* workspace() const;
    ToastView* toast() const { return m_toast; }
    WrapUpSheet* wrapUpSheet() const;
    YouTubeSignInSheet* signInSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followOpenResource();
    void followWrapUp();
    void centreWrapUp();
    void followSignIn();

    QStackedLayout* m_stack;
    LibraryView* m_library;
    QPointer<WorkspaceView> m_workspace;
    ToastView* m_toast;
    QPointer<WrapUpSheet> m_wrapUp;
    QPointer<YouTubeSignInSheet> m_signIn;
    bool m_seeded = false;
};
