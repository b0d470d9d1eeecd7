#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class Resource;

// The focus control of a toolbar: Start Focus (with its popover), End Focus during a soft session, and
// a hold-to-end control during Lock.
class FocusButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int holdToEndMs = 3000;
    explicit FocusButton(Resource* resource, QWidget* parent = nullptr);

    void showPopover();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void clicked();
    QPointer<Resource> m_resource;
    QTimer m_hold;
    QPointer<class QDialog> m_popover;
};
