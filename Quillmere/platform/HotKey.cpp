/*
 * Turns a keysym and a set of modifiers into key grabs on the X root window and runs a handler
 * when they are pressed. The constructor grabs the key and installs two application filters:
 * nativeEventFilter() sees the raw X events the grab delivers, eventFilter() the presses Qt hands
 * to our own windows. Both end in fire(). A changed keyboard mapping runs ungrab() and grab()
 * again, because a grab names a keycode and not a keysym.
 */
#include "platform/HotKey.h"

#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Caps Lock and Num Lock must not stop the key from working, so each is grabbed both ways.
constexpr unsigned lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The Caps Lock and Num Lock bits lie outside this mask and drop out of the comparison: Control
// with Num Lock is state 4 + 16 = 20, and 20 & 77 leaves 4.
constexpr unsigned significant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// One value for the whole process: a press of any HotKey object overwrites it.
unsigned s_lastPressTime = 0;

unsigned xcbModifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & HotKey::Shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKey::Control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKey::Alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKey::Super) mask |= XCB_MOD_MASK_4;
    return mask;
}

Qt::KeyboardModifiers qtModifiers(unsigned modifiers) {
    Qt::KeyboardModifiers mods;
    if (modifiers & HotKey::Shift) mods |= Qt::ShiftModifier;
    if (modifiers & HotKey::Control) mods |= Qt::ControlModifier;
    if (modifiers & HotKey::Alt) mods |= Qt::AltModifier;
    if (modifiers & HotKey::Super) mods |= Qt::MetaModifier;
    return mods;
}

// The first keycode whose mapping holds keysym, from the server's current keyboard mapping.
unsigned keycodeFor(xcb_connection_t* conn, unsigned keysym) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, xcb_keycode_t(first), uint8_t(count)), nullptr);
    // Zero can stand for "no keycode", since X keycodes start at 8.
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    unsigned found = 0;
    // The symbols form a flat table, perCode entries to a keycode: with first 8 and perCode 7,
    // index 15 belongs to keycode 8 + 15 / 7 = 10.
    for (int i = 0; i < total && !found; ++i)
        if (syms[i] == keysym && perCode > 0) found = unsigned(first + i / perCode);
    std::free(reply);
    return found;
}
} // namespace

HotKey::HotKey(unsigned keysym, unsigned modifiers, std::function<void()> handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_keysym(keysym), m_qtModifiers(modifiers),
      m_modifiers(xcbModifiers(modifiers)) {
    if (!X11Windows::available()) return;
    m_root = X11Windows::rootWindow();
    m_registered = grab();
    // Both filters go in even when the grab failed, so presses in our own windows still count and
    // a mapping change can try the grab again.
    qApp->installNativeEventFilter(this);
    qApp->installEventFilter(this);
}

HotKey::~HotKey() {
    // A zero root means the constructor returned early, with no filter installed and nothing
    // grabbed.
    if (!m_root) return;
    if (qApp) {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
    ungrab();
}

unsigned HotKey::lastPressTime() {
    return s_lastPressTime;
}

bool HotKey::grab() {
    xcb_connection_t* conn = X11Windows::connection();
    m_keycode = keycodeFor(conn, m_keysym);
    if (!m_keycode) return false;
    bool ok = true;
    for (unsigned lock : lockMasks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(conn, 1, m_root, uint16_t(m_modifiers | lock), xcb_keycode_t(m_keycode),
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    return ok;
}

// Needs the keycode the grabs were made with, so it must run before grab() overwrites m_keycode.
void HotKey::ungrab() {
    xcb_connection_t* conn = X11Windows::connection();
    if (!conn || !m_keycode) return;
    for (unsigned lock : lockMasks)
        xcb_ungrab_key(conn, xcb_keycode_t(m_keycode), m_root, uint16_t(m_modifiers | lock));
    xcb_flush(conn);
}

void HotKey::fire(unsigned time) {
    s_lastPressTime = time;
    if (m_handler) m_handler();
}

bool HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            ungrab();
            m_registered = grab();
        }
        return false; // Qt updates its own keymap from it too
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (!m_keycode || key->detail != m_keycode) return false;
    // The modifiers are not compared for a release, as they may be let go before the key itself.
    if (type == XCB_KEY_RELEASE) {
        if (!m_held) return false;
        m_held = false;
        m_releaseTime = key->time;
        return true;
    }
    if ((key->state & significant) != m_modifiers) return false;
    // Auto-repeat: a press while held, or one stamped with the time of the release just before it.
    const bool repeat = m_held || (m_releaseTime && key->time == m_releaseTime);
    // X auto-repeat sends pairs: a release at 5000 clears m_held and sets m_releaseTime, then the
    // press at 5000 counts as a repeat, sets m_held again and does not fire.
    m_held = true;
    if (!repeat) fire(key->time);
    return true;
}

bool HotKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->nativeVirtualKey() != m_keysym && !(m_keysym == 0x20 && key->key() == Qt::Key_Space))
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != qtModifiers(m_qtModifiers)) return false;
    if (!key->isAutoRepeat()) fire(0);
    return true;
}
