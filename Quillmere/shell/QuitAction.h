#pragma once

#include "app/AppState.h"

#include <QAction>

// Quit: knows whether it was triggered by its key press or another way (menu, tray).
class QuitAction : public QAction {
    Q_OBJECT
public:
    using QAction::QAction;

Q_SIGNALS:
    void quitRequested(QuitSource source);

protected:
    bool event(QEvent* event) override;
};
