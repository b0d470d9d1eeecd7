#include "viewers/StudyWebView.h"

#include "app/TrimContextMenu.h"

#include <QContextMenuEvent>
#include <QMenu>

StudyWebView::StudyWebView(QWidget* parent) : QWebEngineView(parent) {}

void StudyWebView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (!menu) return;
    trimStudyWebViewMenu(menu);
    if (menu->isEmpty()) {
        menu->deleteLater();
        return;
    }
    menu->popup(event->globalPos());
}

void trimStudyWebViewMenu(QMenu* menu) {
    trimContextMenu(menu);
}
