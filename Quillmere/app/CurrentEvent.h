#pragma once

#include <QEvent>
#include <QObject>

// The input event the application is delivering at this moment, for rules that depend on how a command
// was given: a quit during Lock is refused only when it comes from a key press, whichever road it took
// (the shortcut, a menu opened and chosen by keys, the tray's menu). Qt keeps no "current event": an
// application event filter sees each press and release on its way in, and a call queued behind it
// forgets it once control is back in the event loop, so work run later by a timer, a socket or a queued
// call sees no input event at all.
class CurrentEvent : public QObject {
    Q_OBJECT
public:
    // Starts watching; safe to call more than once. Needs the application object.
    static void install();
    // QEvent::None when no press or release is being delivered.
    static QEvent::Type type();
    // A key press, or the shortcut or shortcut override a key press is delivered as.
    static bool isKeyPress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CurrentEvent(QObject* parent);
    static CurrentEvent* s_watch;
    QEvent::Type m_type = QEvent::None;
    quint64 m_serial = 0;
};
