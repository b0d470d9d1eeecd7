#include "platform/HotKey.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {
// Caps Lock and Num Lock must not stop the key from working, so each is grabbed both ways.
constexpr unsigned lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr unsigned significant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

unsigned xcbModifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & HotKey::Shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKey::Control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKey::Alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKey::Super) mask |= XCB_MOD_MASK_4;
    return mask;
}

xcb_connection_t* connection(Display** display = nullptr) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return nullptr;
    if (display) *display = x11->display();
    return x11->connection();
}
} // namespace

namespace {
HotKeyFactory& testFactory() {
    static HotKeyFactory factory;
    return factory;
}
} // namespace

HotKey* registerHotKey(unsigned keysym, unsigned modifiers, HotKey::Handler handler, QObject* parent) {
    if (testFactory()) return testFactory()(keysym, modifiers, std::move(handler), parent);
    return new X11HotKey(keysym, modifiers, std::move(handler), parent);
}

void setHotKeyFactoryForTesting(HotKeyFactory factory) {
    testFactory() = std::move(factory);
}

X11HotKey::X11HotKey(unsigned keysym, unsigned modifiers, Handler handler, QObject* parent)
    : HotKey(parent), m_handler(std::move(handler)), m_modifiers(xcbModifiers(modifiers)) {
    Display* display = nullptr;
    xcb_connection_t* conn = connection(&display);
    if (!conn || !display) return;
    m_keycode = XKeysymToKeycode(display, keysym);
    if (!m_keycode) return;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return;
    m_root = it.data->root;
    bool ok = true;
    for (unsigned lock : lockMasks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(conn, 1, m_root, uint16_t(m_modifiers | lock), xcb_keycode_t(m_keycode),
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
            ok = false;
            free(error);
        }
    }
    m_registered = ok;
    if (ok) qApp->installNativeEventFilter(this);
}

X11HotKey::~X11HotKey() {
    if (!m_root) return;
    if (qApp) qApp->removeNativeEventFilter(this);
    if (xcb_connection_t* conn = connection()) {
        for (unsigned lock : lockMasks)
            xcb_ungrab_key(conn, xcb_keycode_t(m_keycode), m_root, uint16_t(m_modifiers | lock));
        xcb_flush(conn);
    }
}

bool X11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->detail != m_keycode || (press->state & significant) != m_modifiers) return false;
    if (m_handler) m_handler();
    return true;
}
