/*
 * Holds the X11 keyboard grab and gives it up from a second thread when the event loop stalls. A
 * timer on the main loop stores the time in m_beat, and watch() compares it with the clock about
 * every 100 ms. Whichever thread swaps m_held from true to false sends the ungrab, so the two
 * never both do it for one grab.
 */
#include "platform/KeyboardGrab.h"

#include "platform/X11Windows.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

namespace {
qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

KeyboardGrab::KeyboardGrab(QObject* parent) : QObject(parent) {
    m_heartbeat.setInterval(heartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { m_beat.store(nowMs()); });
}

KeyboardGrab::~KeyboardGrab() {
    release();
    m_stop.store(true);
    // Destroying a joinable std::thread would end the process; the join waits for at most about
    // one sleep of watch().
    if (m_watchdog.joinable()) m_watchdog.join();
}

KeyboardGrab::Result KeyboardGrab::grab() {
    xcb_connection_t* conn = X11Windows::connection();
    if (!conn) return Result::Unavailable;
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(conn,
                                xcb_grab_keyboard(conn, 1 /* owner_events */, X11Windows::rootWindow(),
                                                  XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    if (!reply) return Result::Failed;
    const uint8_t status = reply->status;
    std::free(reply);
    switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
        break;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return Result::AlreadyGrabbed;
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return Result::NotViewable;
    default:
        return Result::Failed;
    }
    // The fresh beat must precede m_held: with an old one the watchdog would see a stall and
    // release the new grab at once.
    m_beat.store(nowMs());
    m_watchdogReleased.store(false);
    m_held.store(true);
    m_heartbeat.start();
    if (!m_watchdog.joinable()) m_watchdog = std::thread([this] { watch(); });
    return Result::Grabbed;
}

void KeyboardGrab::release() {
    m_heartbeat.stop();
    if (!m_held.exchange(false)) return;
    if (xcb_connection_t* conn = X11Windows::connection()) {
        xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
        xcb_flush(conn);
    }
}

void KeyboardGrab::watch() {
    // libxcb is thread-safe: the ungrab goes out on Qt's connection while the main thread is stuck.
    xcb_connection_t* conn = X11Windows::connection();
    while (!m_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!m_held.load() || nowMs() - m_beat.load() <= m_stallMs.load()) continue;
        if (m_held.exchange(false) && conn) {
            xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
            // xcb buffers requests, and the stuck main thread may not flush them, so the ungrab
            // has to be pushed out here.
            xcb_flush(conn);
            m_watchdogReleased.store(true);
        }
    }
}
