#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// A system-wide key registration: a passive key grab on the X11 root window through Qt's own
// connection, in all four Caps Lock / Num Lock combinations, taken again when the keyboard mapping
// changes. The handler runs on the main thread once per press (auto-repeat while the keys are held is
// ignored). While one of our windows holds an active keyboard grab the passive grab cannot fire; the same
// keys pressed in our own windows then reach the handler through an application event filter.
// Destroying the object ungrabs.
class HotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum Modifier : unsigned { Shift = 1, Control = 4, Alt = 8, Super = 64 };

    // keysym: an X keysym (0x20 is the space bar); modifiers: a combination of Modifier.
    HotKey(unsigned keysym, unsigned modifiers, std::function<void()> handler, QObject* parent = nullptr);
    ~HotKey() override;

    // The grab took effect (false off X11, or when another client holds the key).
    bool isRegistered() const { return m_registered; }
    // The X server time of the press that ran the handler last (0 when it came from a Qt key event
    // without one).
    static unsigned lastPressTime();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool grab();
    void ungrab();
    void fire(unsigned time);
    std::function<void()> m_handler;
    unsigned m_keysym;
    unsigned m_qtModifiers;
    unsigned m_modifiers;
    unsigned m_keycode = 0;
    unsigned m_root = 0;
    bool m_registered = false;
    bool m_held = false;
    unsigned m_releaseTime = 0;
};
