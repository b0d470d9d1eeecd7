#include "focus/ReclaimFocus.h"

#include "platform/X11Windows.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>

namespace {
QList<QMainWindow*> mainWindows() {
    QList<QMainWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w)) windows.append(main);
    return windows;
}
} // namespace

QWidget* studyWindow() {
    if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow());
        active && active->isVisible())
        return active;
    for (QMainWindow* w : mainWindows())
        if (w->isVisible()) return w;
    return nullptr;
}

void reclaimFocus() {
    const QList<QMainWindow*> windows = mainWindows();
    if (windows.isEmpty()) return;
    QMainWindow* window = windows.first();
    if (QWidget* visible = studyWindow()) window = static_cast<QMainWindow*>(visible);
    if (!window->isVisible()) window->show();
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    if (X11Windows::available() && window->windowHandle())
        X11Windows::requestActivation(uint32_t(window->winId()), 2);
    else
        window->activateWindow();
}
