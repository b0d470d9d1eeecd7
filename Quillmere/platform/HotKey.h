#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

// A system-wide key registration: a passive key grab on the X11 root window through Qt's own
// connection. The handler runs on the main thread on every press; destroying the object ungrabs.
class HotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum Modifier : unsigned { Shift = 1, Control = 4, Alt = 8, Super = 64 };

    // keysym: an X keysym (0x20 is the space bar); modifiers: a combination of Modifier.
    HotKey(unsigned keysym, unsigned modifiers, std::function<void()> handler, QObject* parent = nullptr);
    ~HotKey() override;

    // The grab took effect (false off X11, or when another client holds the key).
    bool isRegistered() const { return m_registered; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_handler;
    unsigned m_modifiers;
    unsigned m_keycode = 0;
    unsigned m_root = 0;
    bool m_registered = false;
};
