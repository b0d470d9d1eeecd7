#include "viewers/StudyWebView.h"

#include "app/TrimContextMenu.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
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

bool StudyWebView::event(QEvent* event) {
    // The engine draws into a child widget (the focus proxy), made anew when the page's process changes.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType()) child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool StudyWebView::eventFilter(QObject* watched, QEvent* event) {
    // Focus that arrives as a Tab focus (also what Qt gives when the focused widget elsewhere goes away)
    // makes the engine focus the page's first or last focusable element and scroll to it. Focus coming
    // back to the page leaves it where it is.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(watched, &plain);
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

void trimStudyWebViewMenu(QMenu* menu) {
    trimContextMenu(menu);
}
