#pragma once

#include <QList>

// Keyboard input on the test display as if typed, through the XTest extension on a connection of its
// own (another client, as far as the X server can tell).
namespace QuillmereTest {

bool fakeInputAvailable();
// The first keycode the server maps to keysym, 0 when none.
unsigned keycodeOf(unsigned keysym);
void fakeKeycode(unsigned keycode, bool press);
void fakeKey(unsigned keysym, bool press);
// Presses the keysyms in order, then releases them in reverse order.
void fakeChord(const QList<unsigned>& keysyms);
// Turns Caps Lock and Num Lock off when they are on (Num Lock is the server's second modifier).
void releaseLocks();
// Waits until the server has handled everything sent so far.
void syncFakeInput();

namespace Keysym {
constexpr unsigned Space = 0x20, AltL = 0xffe9, CapsLock = 0xffe5, NumLock = 0xff7f, Tab = 0xff09,
                   F4 = 0xffc1, F10 = 0xffc7, Escape = 0xff1b, Return = 0xff0d, Down = 0xff54,
                   ControlL = 0xffe3, a = 0x61, f = 0x66, q = 0x71;
}

} // namespace QuillmereTest
