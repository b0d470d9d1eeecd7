/*
 * Asks the X server and the window manager about windows and desktops, so that tests can judge a
 * result from outside the application. Except for the keyboard probe, which opens a connection of
 * its own, the functions go through X11Windows. The two calls that change desktops send a request
 * to the root window and then poll the published state, because the window manager acts on it in
 * its own time.
 */
#include "X11State.h"

#include "platform/X11Windows.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace QuillmereTest {

bool isViewable(uint32_t window) {
    xcb_connection_t* conn = X11Windows::connection();
    if (!conn || !window) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), &error);
    // A window that no longer exists yields an error and no reply, so it counts as not viewable.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    std::free(error);
    return viewable;
}

bool onCurrentDesktop(uint32_t window) {
    const std::optional<uint32_t> desktop = X11Windows::desktopOf(window);
    return isViewable(window) && desktop &&
           (*desktop == X11Windows::allDesktops || *desktop == X11Windows::currentDesktop());
}

int stackingIndex(uint32_t window) {
    const QList<uint32_t> stack =
        X11Windows::cardinals(X11Windows::rootWindow(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096);
    return int(stack.indexOf(window));
}

bool otherClientCanGrabKeyboard() {
    // A second connection is needed because X refuses the keyboard to another client while it is
    // grabbed, not to the client that holds the grab.
    xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
        other, xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_disconnect(other);
    return ok;
}

bool ensureDesktops(uint32_t count) {
    auto number = [] {
        return X11Windows::cardinals(X11Windows::rootWindow(), "_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL,
                                     1)
            .value(0);
    };
    // Having more desktops than asked for is enough, so the call does not shrink their number.
    if (number() >= count) return true;
    X11Windows::sendToRoot(X11Windows::rootWindow(), "_NET_NUMBER_OF_DESKTOPS", {count, 0, 0, 0, 0});
    return QTest::qWaitFor([&] { return number() >= count; });
}

bool switchToDesktop(uint32_t desktop) {
    X11Windows::sendToRoot(X11Windows::rootWindow(), "_NET_CURRENT_DESKTOP",
                           {desktop, X11Windows::serverTimestamp(), 0, 0, 0});
    return QTest::qWaitFor([&] { return X11Windows::currentDesktop() == desktop; });
}

} // namespace QuillmereTest
