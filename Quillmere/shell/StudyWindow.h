#pragma once

#include <QMainWindow>

class RootView;

// The study window "Quillmere": closing it hides it and the app keeps running, except once a quit has
// been granted.
class StudyWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 780;
    StudyWindow();
    RootView* root() const { return m_root; }
    // From now on a close really closes the window.
    void allowClose() { m_closeAllowed = true; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RootView* m_root;
    bool m_closeAllowed = false;
};
