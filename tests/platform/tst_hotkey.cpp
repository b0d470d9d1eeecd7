// labels: x11 gui
#include "platform/HotKey.h"
#include "platform/X11Windows.h"
#include "support/FakeInput.h"
#include "support/TestEnvironment.h"

#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace QuillmereTest;

// The global Alt+Space under the test display, typed through XTest as another client would see it.
class TestHotKey : public QObject {
    Q_OBJECT

    int m_fired = 0;

    void altSpace() { fakeChord({Keysym::AltL, Keysym::Space}); }

    // Whether Alt with keycode is taken: another client's grab of it is refused.
    static bool grabbedElsewhere(unsigned keycode) {
        xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_1, xcb_keycode_t(keycode),
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool taken = error && error->error_code == XCB_ACCESS;
        std::free(error);
        xcb_disconnect(other); // lets go of its own grab, if it got one
        return taken;
    }
    // Whether some client holds the keyboard: another client's grab of it is refused.
    static bool keyboardGrabbedElsewhere() {
        xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            other,
            xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool taken = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        std::free(reply);
        xcb_disconnect(other);
        return taken;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fakeInputAvailable()); }
    void init() { m_fired = 0; }
    // A failed case leaves no lock on for the programs that share the display.
    void cleanup() { releaseLocks(); }

    void firesOncePerPressWhateverTheLocks() {
        X11HotKey key(0x20, HotKey::Alt, [this] { ++m_fired; });
        QVERIFY(key.isRegistered());
        altSpace();
        QTRY_COMPARE(m_fired, 1);
        QVERIFY(HotKey::lastPressTime() != 0);

        fakeChord({Keysym::Space}); // without Alt: not ours
        fakeChord({Keysym::a});
        QTest::qWait(100); // waits for the absence of a press
        QCOMPARE(m_fired, 1);

        for (unsigned lock : {Keysym::CapsLock, Keysym::NumLock}) {
            fakeChord({lock}); // on
            altSpace();
            QTRY_COMPARE(m_fired, 2);
            fakeChord({lock}); // off again
            m_fired = 1;
        }
        fakeChord({Keysym::CapsLock});
        fakeChord({Keysym::NumLock});
        altSpace();
        QTRY_COMPARE(m_fired, 2);
        fakeChord({Keysym::CapsLock});
        fakeChord({Keysym::NumLock});
    }

    void holdingTheKeysIsOnePress() {
        X11HotKey key(0x20, HotKey::Alt, [this] { ++m_fired; });
        fakeKey(Keysym::AltL, true);
        fakeKey(Keysym::Space, true);
        for (int i = 0; i < 5; ++i)
            fakeKey(Keysym::Space, true); // what the server's auto-repeat sends
        fakeKey(Keysym::Space, false);
        fakeKey(Keysym::AltL, false);
        syncFakeInput();
        QTRY_COMPARE(m_fired, 1);
        QTest::qWait(150); // the repeats count for nothing: waits for the absence of a second press
        QCOMPARE(m_fired, 1);
        altSpace();
        QTRY_COMPARE(m_fired, 2);
    }

    void followsAKeyboardMappingChange() {
        X11HotKey key(0x20, HotKey::Alt, [this] { ++m_fired; });
        xcb_connection_t* conn = X11Windows::connection();
        const unsigned oldCode = keycodeOf(Keysym::Space);
        QVERIFY(oldCode);
        // Move the space bar to a keycode that maps nothing.
        const xcb_setup_t* setup = xcb_get_setup(conn);
        unsigned newCode = 0;
        for (unsigned c = setup->max_keycode; c > setup->min_keycode && !newCode; --c) {
            xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
                conn, xcb_get_keyboard_mapping(conn, xcb_keycode_t(c), 1), nullptr);
            bool empty = r != nullptr;
            for (int i = 0; r && i < xcb_get_keyboard_mapping_keysyms_length(r); ++i)
                empty = empty && xcb_get_keyboard_mapping_keysyms(r)[i] == 0;
            std::free(r);
            if (empty) newCode = c;
        }
        QVERIFY(newCode);
        const uint32_t space[2] = {0x20, 0x20}, none[2] = {0, 0};
        xcb_change_keyboard_mapping(conn, 1, xcb_keycode_t(newCode), 2, space);
        xcb_change_keyboard_mapping(conn, 1, xcb_keycode_t(oldCode), 2, none);
        xcb_flush(conn);
        QTRY_VERIFY(grabbedElsewhere(newCode)); // the hot key follows MappingNotify to the new key
        fakeKey(Keysym::AltL, true);
        fakeKeycode(newCode, true);
        fakeKeycode(newCode, false);
        fakeKey(Keysym::AltL, false);
        syncFakeInput();
        QTRY_COMPARE(m_fired, 1);
        xcb_change_keyboard_mapping(conn, 1, xcb_keycode_t(oldCode), 2, space);
        xcb_change_keyboard_mapping(conn, 1, xcb_keycode_t(newCode), 2, none);
        xcb_flush(conn);
        QTRY_VERIFY(grabbedElsewhere(oldCode));
        altSpace();
        QTRY_COMPARE(m_fired, 2);
    }

    void reachesTheHandlerDuringOurOwnKeyboardGrab() {
        X11HotKey key(0x20, HotKey::Alt, [this] { ++m_fired; });
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.grabKeyboard();
        QTRY_VERIFY(keyboardGrabbedElsewhere());
        altSpace();
        QTRY_COMPARE(m_fired, 1);
        window.releaseKeyboard();
    }

    void secondClientCannotTakeAGrabbedKey() {
        X11HotKey first(0x20, HotKey::Alt | HotKey::Control, [this] { ++m_fired; });
        QVERIFY(first.isRegistered());
        // The same key grabbed by another client fails and says so.
        xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        // To the server, a second connection is another client, even from the same process.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        const unsigned code = keycodeOf(Keysym::Space);
        // Waits for the server's verdict. Mod1 is Alt here, so this is the same key with the same
        // modifiers on the root window, which just one client may grab at a time; the second gets
        // an access error.
        xcb_generic_error_t* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL,
                                        xcb_keycode_t(code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(error);
        QCOMPARE(int(error->error_code), int(XCB_ACCESS));
        std::free(error);
        xcb_disconnect(other);
    }
};

QUILLMERE_TEST_MAIN(TestHotKey)
#include "tst_hotkey.moc"
