#pragma once

#include "focus/StartFocusPopover.h"

#include <QPointer>
#include <QWidget>

class HoldToEndButton;
class QToolButton;
class Resource;

// The toolbar's focus control, following the engine: the hold-to-end control during Lock, End Focus during
// a soft session, Start Focus (with its popover) where a resource is open, and nothing otherwise.
class FocusButton : public QWidget {
    Q_OBJECT
public:
    enum class Form { HoldToEnd, EndFocus, StartFocus, None };

    explicit FocusButton(Resource* resource, QWidget* parent = nullptr);

    Form form() const { return m_form; }
    HoldToEndButton* holdControl() const { return m_hold; }
    QToolButton* endButton() const { return m_end; }
    QToolButton* startButton() const { return m_start; }
    StartFocusPopover* popover() const { return m_popover; }

    void endAction();
    void startAction();

private:
    void refresh();
    void syncPopover();
    QPointer<Resource> m_resource;
    Form m_form = Form::None;
    HoldToEndButton* m_hold;
    QToolButton* m_end;
    QToolButton* m_start;
    QPointer<StartFocusPopover> m_popover;
};
