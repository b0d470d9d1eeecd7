#include "shell/QuitAction.h"

#include <QEvent>

bool QuitAction::event(QEvent* event) {
    // A shortcut event means the key press triggered the action.
    if (event->type() == QEvent::Shortcut) {
        Q_EMIT quitRequested(QuitSource::KeyPress);
        return true;
    }
    return QAction::event(event);
}
