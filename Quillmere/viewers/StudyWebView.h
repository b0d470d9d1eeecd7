#pragma once

#include <QWebEngineView>

class QMenu;

// The web view of the article viewer and the video player: a plain web view whose context menu is
// trimmed for focus time (trimStudyWebViewMenu) just before it opens, and whose page keeps its place when
// the keyboard focus comes back to it.
class StudyWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit StudyWebView(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// What StudyWebView does to its context menu before it opens: the focus-time trimming of context menus.
void trimStudyWebViewMenu(QMenu* menu);
