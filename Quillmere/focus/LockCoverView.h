#pragma once

#include <QWidget>

// What a cover on another screen shows during Lock: the lock, "Locked", and how to leave.
class LockCoverView : public QWidget {
    Q_OBJECT
public:
    explicit LockCoverView(QWidget* parent = nullptr);
};
