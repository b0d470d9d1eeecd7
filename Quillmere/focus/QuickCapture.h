#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Owner of the Quick Capture panel: a small floating window that parks a thought or a look-up.
class QuickCapture : public QObject {
    Q_OBJECT
public:
    static QuickCapture& shared();
    QPointer<QWidget> panel;
    void show();
    void close();
};

void showQuickCapture();
