/*
 * Picks the study window from the application's top-level widgets and brings it to the front. Both
 * functions share one filter and one ordering; studyWindow() wants a visible window, and
 * reclaimFocus() falls back to the first candidate when it gets none. Showing comes before
 * activation because a widget never shown may have no native handle.
 */
#include "focus/ReclaimFocus.h"

#include "focus/FloatingPanel.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>

namespace {
// A window that can be the study window: a plain top-level window, not a panel, popup, tool or dialog.
bool canBeMain(const QWidget* w) {
    return w && w->isWindow() && w->windowType() == Qt::Window && !qobject_cast<const FloatingPanel*>(w);
}

// Main windows first, then the other candidates.
QList<QWidget*> candidates() {
    QList<QWidget*> mains, others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!canBeMain(w)) continue;
        (qobject_cast<QMainWindow*>(w) ? mains : others).append(w);
    }
    return mains + others;
}
} // namespace

QWidget* studyWindow() {
    if (QWidget* active = QApplication::activeWindow(); canBeMain(active) && active->isVisible())
        return active;
    for (QWidget* w : candidates())
        if (w->isVisible()) return w;
    return nullptr;
}

void reclaimFocus() {
    QWidget* window = studyWindow();
    if (!window) {
        const QList<QWidget*> all = candidates();
        if (all.isEmpty()) return;
        window = all.first();
    }
    if (!window->isVisible()) window->show();
    // Clearing just the minimised bit lets a maximised or full-screen window return in that state.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    if (X11Windows::available() && window->windowHandle())
        X11Windows::requestActivation(uint32_t(window->winId()), 2);
    else
        window->activateWindow();
}
