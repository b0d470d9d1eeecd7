/*
 * Turns property changes on the X root window into activation signals. Starting selects the
 * events, records the application in front and installs a native event filter; each change of the
 * active window is then resolved to an application and reported only when its key differs from the
 * last one.
 */
#include "platform/X11ActivationWatcher.h"

#include "platform/X11Windows.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

X11ActivationWatcher::X11ActivationWatcher(QObject* parent) : ActivationSource(parent) {}

X11ActivationWatcher::~X11ActivationWatcher() {
    stop();
}

void X11ActivationWatcher::start() {
    if (m_running || !X11Windows::available()) return;
    xcb_connection_t* conn = X11Windows::connection();
    const uint32_t root = X11Windows::rootWindow();
    // Add PropertyChange to what this client already selects on the root (Qt selects some events there).
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), &error);
    std::free(error);
    // The request replaces this client's whole event mask, so the present one is read and kept;
    // PropertyChange alone would cut off the events Qt selected.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);

    if (!m_resolver)
        m_resolver.emplace();
    else
        m_resolver->refresh();
    // The application already in front is the starting point, so it is not reported as a change.
    m_lastKey = m_resolver->resolve(X11Windows::activeWindow()).appKey();
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_running = true;
}

void X11ActivationWatcher::stop() {
    if (!m_running) return;
    m_running = false;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11ActivationWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_running || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent; it is masked off before comparing the type.
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (notify->window == X11Windows::rootWindow() && notify->atom == X11Windows::atom("_NET_ACTIVE_WINDOW"))
        check();
    return false; // Qt reads the root's properties too
}

void X11ActivationWatcher::check() {
    const AppIdentity app = m_resolver->resolve(X11Windows::activeWindow());
    const QString key = app.appKey();
    if (key == m_lastKey) return;
    m_lastKey = key;
    Q_EMIT activated(app);
}
