#pragma once

#include <cstdint>

// What the X server and the window manager say about windows, read from outside as xprop and xwininfo
// would, for tests that check Lock and the floating panels under a real window manager.
namespace QuillmereTest {

// Mapped with every ancestor (the window manager's frame included): on screen unless covered.
bool isViewable(uint32_t window);
// Viewable, and on the current desktop or on all of them.
bool onCurrentDesktop(uint32_t window);
// The window's place in _NET_CLIENT_LIST_STACKING, bottom first; -1 when not listed.
int stackingIndex(uint32_t window);
// Whether another client can take the keyboard now (it lets go at once when it could).
bool otherClientCanGrabKeyboard();
// Asks the window manager for at least count desktops and waits until it has them.
bool ensureDesktops(uint32_t count);
// Switches the current desktop, as a pager does, and waits until the window manager has.
bool switchToDesktop(uint32_t desktop);

} // namespace QuillmereTest
