#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// A system-wide key registration. The handler runs on the main thread on every press; destroying the
// object releases the key.
class HotKey : public QObject {
    Q_OBJECT
public:
    enum Modifier : unsigned { Shift = 1, Control = 4, Alt = 8, Super = 64 };
    using Handler = std::function<void()>;
    using QObject::QObject;

    // The key is ours (false off X11, or when another client holds it).
    virtual bool isRegistered() const = 0;
};

// Registers keysym (an X keysym: 0x20 is the space bar) with modifiers (a combination of
// HotKey::Modifier): an X11HotKey, or what the factory installed for a test makes.
HotKey* registerHotKey(unsigned keysym, unsigned modifiers, HotKey::Handler handler, QObject* parent);
using HotKeyFactory = std::function<HotKey*(unsigned keysym, unsigned modifiers, HotKey::Handler, QObject*)>;
// An empty factory restores X11HotKey.
void setHotKeyFactoryForTesting(HotKeyFactory factory);

// A passive key grab on the X11 root window through Qt's own connection, with Caps Lock and Num Lock
// in either state.
class X11HotKey : public HotKey, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11HotKey(unsigned keysym, unsigned modifiers, Handler handler, QObject* parent = nullptr);
    ~X11HotKey() override;

    bool isRegistered() const override { return m_registered; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Handler m_handler;
    unsigned m_modifiers;
    unsigned m_keycode = 0;
    unsigned m_root = 0;
    bool m_registered = false;
};

// Registered unless told otherwise; press() runs the handler as a key press would.
class FakeHotKey : public HotKey {
    Q_OBJECT
public:
    FakeHotKey(unsigned keysym, unsigned modifiers, Handler handler, bool registered, QObject* parent = nullptr)
        : HotKey(parent), keysym(keysym), modifiers(modifiers), m_handler(std::move(handler)),
          m_registered(registered) {}
    bool isRegistered() const override { return m_registered; }
    void press() {
        if (m_registered && m_handler) m_handler();
    }
    const unsigned keysym;
    const unsigned modifiers;

private:
    Handler m_handler;
    bool m_registered;
};
