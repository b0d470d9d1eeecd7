#pragma once

#include <QWebEngineView>

class QMenu;

// The web view of the article viewer and the video player: a plain web view whose context menu is
// trimmed for focus time (trimStudyWebViewMenu) just before it opens.
class StudyWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit StudyWebView(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// What StudyWebView does to its context menu before it opens: the focus-time trimming of context menus.
void trimStudyWebViewMenu(QMenu* menu);
