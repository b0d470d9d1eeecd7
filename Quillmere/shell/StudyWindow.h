#pragma once

#include <QMainWindow>

class RootView;

// The study window "Quillmere": closing it hides it; the app keeps running.
class StudyWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1180;
    static constexpr int defaultHeight = 780;
    StudyWindow();
    RootView* root() const { return m_root; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RootView* m_root;
};
