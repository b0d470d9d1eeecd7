#pragma once

#include <QObject>

// Keeps a window in the kiosk while Lock holds: a close is ignored, a minimise is undone, and a window
// manager that drops full screen sees it asked for again.
class LockGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
