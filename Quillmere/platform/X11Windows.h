#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QWindow;
struct xcb_connection_t;

// Small EWMH helpers on Qt's own X11 connection. Every function is a no-op (or gives 0 / empty) off X11.
// Properties of other clients are untrusted: reads are bounded and a missing or malformed property
// reads as absent.
namespace X11Windows {
xcb_connection_t* connection();
bool available();
uint32_t rootWindow();
uint32_t atom(const char* name);

// Reads at most maxBytes of a property of any type; empty when absent or malformed.
QByteArray property(uint32_t window, uint32_t property, uint32_t type, int format, uint32_t maxBytes = 4096);
QList<uint32_t> cardinals(uint32_t window, const char* property, uint32_t type, uint32_t maxCount = 64);

// _NET_ACTIVE_WINDOW of the root window, 0 for None.
uint32_t activeWindow();
// The top-level windows the window manager manages (_NET_CLIENT_LIST).
QList<uint32_t> clientList();
// A fresh timestamp from the X server (a round trip on a private connection).
uint32_t serverTimestamp();
// Asks the window manager to activate window: a _NET_ACTIVE_WINDOW client message with the given
// source indication (1 application, 2 pager) and timestamp (a fresh server one when 0).
void requestActivation(uint32_t window, int source, uint32_t timestamp = 0);
// _NET_WM_USER_TIME on the window (created if need be): the time of the user event that opened it.
void setUserTime(QWindow* window, uint32_t timestamp);
// A client message to the window manager about window (EWMH: sent to the root window).
void sendToRoot(uint32_t window, const char* type, const std::array<uint32_t, 5>& data);

constexpr uint32_t allDesktops = 0xFFFFFFFF;
// The window's _NET_WM_DESKTOP (allDesktops for every one); nullopt while the window manager set none.
std::optional<uint32_t> desktopOf(uint32_t window);
// _NET_CURRENT_DESKTOP of the root window, 0 when unset.
uint32_t currentDesktop();
// Whether the window's _NET_WM_STATE holds the atom named state.
bool hasState(uint32_t window, const char* state);
// Asks the window manager to add or remove a _NET_WM_STATE atom of a mapped window.
void changeState(QWindow* window, bool add, const char* state);
// Asks the window manager to move a mapped window to desktop; allDesktops makes it sticky, any other
// desktop takes stickiness away. Window managers read _NET_WM_DESKTOP set before mapping differently
// (xfwm4 maps a borderless window on its last desktop, unmapped): only mapped windows are moved.
void moveToDesktop(QWindow* window, uint32_t desktop);
// Shows a mapped window on every desktop.
inline void setOnAllDesktops(QWindow* window) {
    moveToDesktop(window, allDesktops);
}
// A compositing manager holds _NET_WM_CM_S<screen>.
bool compositorRunning();
// Whether the window still exists on the server.
bool windowExists(uint32_t window);
} // namespace X11Windows
