#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// A system-wide key registration. The handler runs on the main thread once per press; destroying the
// object releases the key.
class HotKey : public QObject {
    Q_OBJECT
public:
    enum Modifier : unsigned { Shift = 1, Control = 4, Alt = 8, Super = 64 };
    using Handler = std::function<void()>;
    using QObject::QObject;

    // The key is ours (false off X11, or when another client holds it).
    virtual bool isRegistered() const = 0;
    // The X server time of the press that ran a handler last (0 when it came from a Qt key event
    // without one, or from a fake).
    static unsigned lastPressTime();

protected:
    static void notePress(unsigned time);
};

// Registers keysym (an X keysym: 0x20 is the space bar) with modifiers (a combination of
// HotKey::Modifier): an X11HotKey, or what the factory installed for a test makes.
HotKey* registerHotKey(unsigned keysym, unsigned modifiers, HotKey::Handler handler, QObject* parent);
using HotKeyFactory = std::function<HotKey*(unsigned keysym, unsigned modifiers, HotKey::Handler, QObject*)>;
// An empty factory restores X11HotKey.
void setHotKeyFactoryForTesting(HotKeyFactory factory);

// A passive key grab on the X11 root window through Qt's own connection, in all four Caps Lock /
// Num Lock combinations, taken again when the keyboard mapping changes. Auto-repeat while the keys are
// held is ignored. While one of our windows holds an active keyboard grab the passive grab cannot fire;
// the same keys pressed in our own windows then reach the handler through an application event filter.
class X11HotKey : public HotKey, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11HotKey(unsigned keysym, unsigned modifiers, Handler handler, QObject* parent = nullptr);
    ~X11HotKey() override;

    bool isRegistered() const override { return m_registered; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool grab();
    void ungrab();
    void fire(unsigned time);
    Handler m_handler;
    unsigned m_keysym;
    unsigned m_qtModifiers;
    unsigned m_modifiers;
    unsigned m_keycode = 0;
    unsigned m_root = 0;
    bool m_registered = false;
    bool m_held = false;
    unsigned m_releaseTime = 0;
};

// Registered unless told otherwise; press() runs the handler as a key press would.
class FakeHotKey : public HotKey {
    Q_OBJECT
public:
    FakeHotKey(unsigned keysym, unsigned modifiers, Handler handler, bool registered,
               QObject* parent = nullptr)
        : HotKey(parent), keysym(keysym), modifiers(modifiers), m_handler(std::move(handler)),
          m_registered(registered) {}
    bool isRegistered() const override { return m_registered; }
    void press() {
        if (!m_registered || !m_handler) return;
        notePress(0);
        m_handler();
    }
    const unsigned keysym;
    const unsigned modifiers;

private:
    Handler m_handler;
    bool m_registered;
};
