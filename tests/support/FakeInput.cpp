/*
 * Sends key events to the X server through XTest over one lazily opened xcb connection that all
 * functions share. Keysyms are turned into keycodes, keycodes into press and release requests, and
 * a round trip at the end of a chord confirms that the server has processed them. Without a
 * connection, the functions do nothing or return false or 0.
 */
#include "FakeInput.h"

#include <QByteArray>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace QuillmereTest {
namespace {
// More than one tick of the server's millisecond clock.
constexpr uint32_t pressDelayMs = 2;

// Connects once, on first use, so DISPLAY must be set by then. A failure is remembered as null and
// not retried. xcb_connect returns an object even on failure, which still has to be disconnected.
xcb_connection_t* input() {
    static xcb_connection_t* conn = [] {
        xcb_connection_t* c = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return conn;
}
} // namespace

bool fakeInputAvailable() {
    xcb_connection_t* conn = input();
    if (!conn) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_test_id);
    return ext && ext->present;
}

unsigned keycodeOf(unsigned keysym) {
    xcb_connection_t* conn = input();
    if (!conn) return 0;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, xcb_keycode_t(first), uint8_t(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode, total = xcb_get_keyboard_mapping_keysyms_length(reply);
    unsigned code = 0;
    // The table holds `per` keysyms for each keycode in turn: with first 8 and per 7, index 210
    // belongs to keycode 8 + 30 = 38. A match in a shifted column counts too, but no modifier is
    // pressed for it.
    for (int i = 0; i < total && !code; ++i)
        if (syms[i] == keysym) code = unsigned(first + i / per);
    std::free(reply);
    return code;
}

void fakeKeycode(unsigned keycode, bool press) {
    xcb_connection_t* conn = input();
    if (!conn || !keycode) return;
    // The server holds each press back a little, so it never carries the millisecond of a release before
    // it: a press stamped with the time of the release just before it is what auto-repeat sends, and no
    // one types that fast.
    const uint32_t delayMs = press ? pressDelayMs : 0;
    xcb_test_fake_input(conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(keycode), delayMs, XCB_NONE, 0,
                        0, 0);
    // Flushing only sends the request; callers that need the effect call syncFakeInput()
    // afterwards.
    xcb_flush(conn);
}

void fakeKey(unsigned keysym, bool press) {
    fakeKeycode(keycodeOf(keysym), press);
}

void fakeChord(const QList<unsigned>& keysyms) {
    for (unsigned k : keysyms)
        fakeKey(k, true);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
        fakeKey(*it, false);
    syncFakeInput();
}

void releaseLocks() {
    xcb_connection_t* conn = input();
    if (!conn) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
    // Without a reply the mask is 0, so no lock key is tapped: a tap toggles, and would turn on a
    // lock that was off.
    const uint16_t mask = pointer ? pointer->mask : 0;
    std::free(pointer);
    if (mask & XCB_MOD_MASK_LOCK) fakeChord({Keysym::CapsLock});
    if (mask & XCB_MOD_MASK_2) fakeChord({Keysym::NumLock});
}

void syncFakeInput() {
    xcb_connection_t* conn = input();
    if (!conn) return;
    // The server handles one connection's requests in order, so this reply, whose content is not
    // used, proves the earlier ones are done.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

} // namespace QuillmereTest
