// Focus-session latencies under a real window manager with a real second client:
// 1. a soft session's pull-back, from another application's window becoming active to the study window
//    active again (goal: the 250 ms pull-back delay plus one 16 ms frame);
// 2. Alt+Space, typed through XTest, to the Quick Capture panel shown with its field focused (goal 50 ms).
// Without a display set, runs on private displays under openbox and under xfwm4 in turn.
#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "focus/QuickCaptureView.h"
#include "model/Store.h"
#include "platform/HotKey.h"
#include "platform/X11Windows.h"
#include "support/ClientWindows.h"
#include "support/FakeInput.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Rounds tried in each of the two parts. A round that times out adds no sample, so the reports
// print the number that completed.
constexpr int kRounds = 20;

// Times when _NET_ACTIVE_WINDOW changes, as the events arrive.
class ActiveWatch : public QAbstractNativeEventFilter {
public:
    QElapsedTimer clock;
    // The last active window the filter saw. run() sets it once by hand, and its waits then
    // compare against it.
    uint32_t active = 0;
    // Nanoseconds on clock, taken when this process handled the event, so it includes any delay in
    // reaching the event loop.
    qint64 changedAt = 0;
    uint32_t serverTime = 0; // the X server's time of the change, in ms
    // Returns false on every path, so Qt still gets each event; the filter only observes.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client through SendEvent. Masking it lets both
        // forms match: 156 becomes 28, the number of PropertyNotify.
        if ((e->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->atom != X11Windows::atom("_NET_ACTIVE_WINDOW")) return false;
        // The event says only that the property changed, not to what, so the value is read back
        // from the server.
        const uint32_t now = X11Windows::activeWindow();
        // A notification that leaves the same window active is skipped, so the stamps stay at the
        // moment that window first became active.
        if (now != active) {
            active = now;
            changedAt = clock.nsecsElapsed();
            serverTime = p->time;
        }
        return false;
    }
};

// Tests the condition before anything else, so one that already holds returns at once. Events are
// handled between tests, which lets the filter, timers and hot key work during the wait. With a
// condition that is never true it serves as a pause of timeoutMs.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Needs at least one sample, which both callers check first. With an even count it takes the upper
// of the two middle values: for 20 samples, the eleventh.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int run(int argc, char** argv);

int main(int argc, char** argv) {
    // A code of zero or more ends the process here, before any QApplication exists; a negative one
    // means carry on with the benchmark.
    if (int code = QuillmereTest::runClientWindowsIfAsked(argc, argv); code >= 0) return code;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QuillmereTest::runUnderEachWindowManager(argc, argv, [&] { return run(argc, argv); });
    QuillmereTest::isolateEnvironment();
    // Must be set before run() creates the QApplication, which picks its platform then. Under
    // another platform plugin ActiveWatch would get no xcb events.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return run(argc, argv);
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!X11Windows::available() || !QuillmereTest::fakeInputAvailable() || !mainContext()) {
        std::printf("bench_focus: needs an X display with XTest\n");
        return 1;
    }
    mainContext()->setAutosaveEnabled(false);
    ActiveWatch watch;
    // Started before the filter is installed, since the filter reads the clock on the first change
    // it sees.
    watch.clock.start();
    app.installNativeEventFilter(&watch);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.resize(700, 500);
    window.show();
    const uint32_t ours = uint32_t(window.winId());
    spinUntil([&] { return X11Windows::activeWindow() == ours; });
    auto other = QuillmereTest::startClientWindows(QStringLiteral("browser"), QStringLiteral("QmBrowser"));
    // value(0) gives 0 when the list is empty, where indexing would assert or read out of bounds.
    const uint32_t theirs = other.windows.value(0);
    spinUntil([&] { return X11Windows::activeWindow() == theirs; });
    X11Windows::requestActivation(ours, 2);
    spinUntil([&] { return X11Windows::activeWindow() == ours; });
    // Gives the filter the state just reached. A notification still in the queue then reads the
    // same window and is ignored.
    watch.active = ours;

    // 1. Pull-back.
    FocusEngine::shared().start(QStringLiteral("bench"), nullptr, nullptr, FocusMode::softShield);
    std::vector<double> pullBack, pullBackSeen;
    for (int i = 0; i < kRounds; ++i) {
        spinUntil([&] { return watch.active == ours; });
        X11Windows::requestActivation(theirs, 2);
        // Waits on the filter's record rather than asking the server, so that the stamps read next
        // belong to this change. A timeout drops the round.
        if (!spinUntil([&] { return watch.active == theirs; })) continue;
        // Both stamps are copied now because the return to the study window overwrites them.
        const qint64 away = watch.changedAt;
        const uint32_t awayServer = watch.serverTime;
        if (!spinUntil([&] { return watch.active == ours; })) continue;
        // Unsigned subtraction stays right when the server's 32-bit millisecond clock wraps: from
        // 4294967290 to 250 gives 256.
        pullBack.push_back(double(watch.serverTime - awayServer));
        pullBackSeen.push_back((watch.changedAt - away) / 1e6);
        // Pauses 50 ms between rounds while events are still handled.
        spinUntil([] { return false; }, 50);
    }
    // Ended before the second part, which needs the other application's window to stay active
    // without being pulled back.
    FocusEngine::shared().end();
    const double goalPullBack = FocusEngine::pullBackDelayMs + 16.0;
    // Guards median() and max_element(), neither of which can take an empty list here.
    if (pullBack.empty()) {
        std::printf("pull-back: no round completed\n");
    } else {
        const double med = median(pullBack), worst = *std::max_element(pullBack.begin(), pullBack.end());
        std::printf(
            "pull-back (soft, not allowed), X server times of the two activations: median %.1f ms, "
            "worst %.1f ms over %zu rounds (goal <= %.0f ms)\nratio %.2fx (median / goal; worst %.2fx)\n",
            med, worst, pullBack.size(), goalPullBack, med / goalPullBack, worst / goalPullBack);
        std::printf(
            "  as seen by this process (after the shield toast is built): median %.1f ms, worst %.1f ms\n",
            median(pullBackSeen), *std::max_element(pullBackSeen.begin(), pullBackSeen.end()));
    }

    // 2. Alt+Space to Quick Capture with focus. xfwm4 binds Alt+Space itself (its window menu): there the
    // same path is timed with Ctrl+Alt+Space.
    const auto toggle = [] { QuickCapture::shared().toggle(HotKey::lastPressTime()); };
    std::unique_ptr<X11HotKey> key = std::make_unique<X11HotKey>(0x20, HotKey::Alt, toggle);
    QList<unsigned> chord{QuillmereTest::Keysym::AltL, QuillmereTest::Keysym::Space};
    const char* chordName = "Alt+Space";
    // Registration fails when another client already holds the combination. The replacement runs
    // the same toggle, so only the typed chord and the printed name differ.
    if (!key->isRegistered()) {
        key = std::make_unique<X11HotKey>(0x20, HotKey::Alt | HotKey::Control, toggle);
        chord.prepend(QuillmereTest::Keysym::ControlL);
        chordName = "Ctrl+Alt+Space (the window manager holds Alt+Space)";
    }
    std::vector<double> capture;
    // If the second key is not registered either, no round runs and the report below says so.
    for (int i = 0; i < kRounds && key->isRegistered(); ++i) {
        // Each round starts from the other application's window, so the panel has to take
        // activation from it as in real use.
        X11Windows::requestActivation(theirs, 2);
        spinUntil([&] { return X11Windows::activeWindow() == theirs; });
        spinUntil([] { return false; }, 30);
        QElapsedTimer t;
        t.start();
        QuillmereTest::fakeChord(chord);
        // Being shown is not enough: the panel must be the active window and its field must have
        // focus. The null test comes first because the panel may not exist yet.
        const bool shown = spinUntil([] {
            FloatingPanel* panel = QuickCapture::shared().panel;
            return panel && panel->isActiveWindow() &&
                   panel->findChild<QuickCaptureView*>()->field()->hasFocus();
        });
        if (shown) capture.push_back(t.nsecsElapsed() / 1e6);
        QuickCapture::shared().close();
        // processEvents() does not by itself carry out deletions queued with deleteLater() when no
        // event loop is running. Sending them here clears any left by close() before the next
        // round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (capture.empty()) {
        std::printf("quick capture: no round completed (hot key registered: %d)\n", key->isRegistered());
    } else {
        const double med = median(capture), worst = *std::max_element(capture.begin(), capture.end());
        std::printf("%s to Quick Capture focused: median %.1f ms, worst %.1f ms over %zu rounds "
                    "(goal < 50 ms)\nratio %.2fx (median / goal)\n",
                    chordName, med, worst, capture.size(), med / 50.0);
    }
    return 0;
}
