#pragma once

#include <QPointer>
#include <QWidget>

class LibraryView;
class WorkspaceView;
class ToastView;
class QStackedLayout;
class WrapUpSheet;

// The study window's content: the Library, or a fresh Workspace for each opened resource; the toast
// overlay; and the wrap-up sheet while AppState holds a session to wrap up.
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

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followOpenResource();
    void followWrapUp();

    QStackedLayout* m_stack;
    LibraryView* m_library;
    QPointer<WorkspaceView> m_workspace;
    ToastView* m_toast;
    QPointer<WrapUpSheet> m_wrapUp;
    bool m_seeded = false;
};
