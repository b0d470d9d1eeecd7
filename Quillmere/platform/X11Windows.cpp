#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QHash>
#include <QWindow>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// xcb allocates replies, errors and events with malloc, so they must be released with free, not
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

Display* display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// A connection of our own for timestamps: waiting for an event on Qt's would take it from Qt.
struct TimestampConnection {
    xcb_connection_t* conn = nullptr;
    uint32_t window = 0;
    uint32_t atom = 0;
    TimestampConnection() {
        Display* d = display();
        conn = xcb_connect(d ? XDisplayString(d) : nullptr, nullptr);
        // xcb_connect returns an object even on failure, and that object must still be
        // disconnected. A null conn then makes now() answer XCB_CURRENT_TIME.
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            conn = nullptr;
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        window = xcb_generate_id(conn);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // This window is never mapped. It exists to own the property and to have its changes
        // reported to this connection.
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        static const char name[] = "_QUILLMERE_TIMESTAMP";
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr));
        atom = reply ? reply->atom : uint32_t(XCB_ATOM_WM_NAME);
    }
    uint32_t now() {
        if (!conn) return XCB_CURRENT_TIME;
        // Appending zero bytes leaves the property's content as it is, yet the server still sends
        // a PropertyNotify carrying its current time.
        xcb_change_property(conn, XCB_PROP_MODE_APPEND, window, atom, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(conn);
        // Blocks until the event arrives; a null event means the connection broke, and the loop
        // ends with XCB_CURRENT_TIME.
        while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
            Reply<xcb_generic_event_t> owned(event);
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        }
        return XCB_CURRENT_TIME;
    }
};
} // namespace

namespace X11Windows {

xcb_connection_t* connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool available() {
    return connection() != nullptr;
}

uint32_t rootWindow() {
    xcb_connection_t* conn = connection();
    if (!conn) return 0;
    Display* d = display();
    if (d) return uint32_t(DefaultRootWindow(d));
    return xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
}

uint32_t atom(const char* name) {
    static QHash<QByteArray, uint32_t> cache;
    xcb_connection_t* conn = connection();
    if (!conn) return 0;
    const QByteArray key(name);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(key.size()), name), nullptr));
    const uint32_t value = reply ? reply->atom : 0;
    // A failed lookup is not cached, so the next call asks the server again.
    if (value) cache.insert(key, value);
    return value;
}

QByteArray property(uint32_t window, uint32_t prop, uint32_t type, int format, uint32_t maxBytes) {
    xcb_connection_t* conn = connection();
    if (!conn || !window || !prop) return {};
    // The request counts in units of 4 bytes, rounded up: maxBytes 5 asks for 2 units, up to 8
    // bytes, and the final min cuts the copy back to 5.
    const uint32_t longs = (maxBytes + 3) / 4;
    xcb_generic_error_t* error = nullptr; // a vanished window is no fault: the error is dropped here
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, prop, type, 0, longs), &error));
    std::free(error);
    // When the type differs from the one asked for, the server sends no value, so such a property
    // ends as empty at the length check.
    if (!reply || reply->type == XCB_NONE || reply->format != format) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    if (bytes <= 0) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      std::min<int>(bytes, int(maxBytes)));
}

// A maxCount of 64 limits the read to 256 bytes; the values are copied out with memcpy, which
// needs no aligned source.
QList<uint32_t> cardinals(uint32_t window, const char* name, uint32_t type, uint32_t maxCount) {
    const QByteArray data = property(window, atom(name), type, 32, maxCount * 4);
    QList<uint32_t> out;
    for (qsizetype i = 0; i + 4 <= data.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, data.constData() + i, 4);
        out.append(v);
    }
    return out;
}

void sendToRoot(uint32_t window, const char* type, const std::array<uint32_t, 5>& data) {
    xcb_connection_t* conn = connection();
    if (!conn || !window) return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(conn, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(conn);
}

std::optional<uint32_t> desktopOf(uint32_t window) {
    const QList<uint32_t> v = cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, 1);
    if (v.isEmpty()) return std::nullopt;
    return v.first();
}

uint32_t currentDesktop() {
    return cardinals(rootWindow(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1).value(0);
}

bool hasState(uint32_t window, const char* state) {
    return cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM, 64).contains(atom(state));
}

void changeState(QWindow* window, bool add, const char* state) {
    if (!window || !available()) return;
    // Source indication 2: a pager-like request, which window managers apply without policy.
    sendToRoot(uint32_t(window->winId()), "_NET_WM_STATE", {add ? 1u : 0u, atom(state), 0, 2, 0});
}

void moveToDesktop(QWindow* window, uint32_t desktop) {
    if (!window || !available()) return;
    sendToRoot(uint32_t(window->winId()), "_NET_WM_DESKTOP", {desktop, 2, 0, 0, 0});
    changeState(window, desktop == allDesktops, "_NET_WM_STATE_STICKY");
}

uint32_t activeWindow() {
    const QList<uint32_t> v = cardinals(rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
    return v.isEmpty() ? 0 : v.first();
}

QList<uint32_t> clientList() {
    return cardinals(rootWindow(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 4096);
}

uint32_t serverTimestamp() {
    if (!available()) return XCB_CURRENT_TIME;
    static TimestampConnection timestamps;
    return timestamps.now();
}

void requestActivation(uint32_t window, int source, uint32_t timestamp) {
    if (!available() || !window) return;
    if (!timestamp) timestamp = serverTimestamp();
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {uint32_t(source), timestamp, activeWindow(), 0, 0});
}

void setUserTime(QWindow* window, uint32_t timestamp) {
    xcb_connection_t* conn = connection();
    if (!conn || !window) return;
    if (!timestamp) timestamp = serverTimestamp();
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, uint32_t(window->winId()), atom("_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &timestamp);
    xcb_flush(conn);
}

bool compositorRunning() {
    xcb_connection_t* conn = connection();
    if (!conn) return false;
    Display* d = display();
    // Each screen has its own selection: screen 0 gives "_NET_WM_CM_S0". An owner means that a
    // compositor is running.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(d ? DefaultScreen(d) : 0);
    const uint32_t selection = atom(name.constData());
    if (!selection) return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

bool windowExists(uint32_t window) {
    xcb_connection_t* conn = connection();
    if (!conn || !window) return false;
    xcb_generic_error_t* error = nullptr;
    // For a window that is gone the server answers with an error, which leaves the reply null.
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), &error));
    std::free(error);
    return bool(reply);
}

} // namespace X11Windows
