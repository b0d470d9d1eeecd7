/*
 * Filters the events of the windows it is installed on, swallowing closes and undoing a lost full
 * screen from the event loop.
 */
#include "focus/LockGuard.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

bool LockGuard::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window) return false;
    if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::WindowStateChange &&
        (window->isMinimized() || !(window->windowState() & Qt::WindowFullScreen))) {
        // The reset waits until the state change has been delivered; the window may be deleted by
        // then, hence the QPointer.
        QPointer<QWidget> w(window);
        QTimer::singleShot(0, this, [w] {
            if (!w) return;
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
            w->show();
            w->raise();
        });
    }
    return false;
}
