// Lock's kiosk under a real window manager, against that window manager's own full-screen round
// trip of a bare Qt window in the same run:
// 1. engage: from LockController::engage() to the study window full screen (as the window manager reports
//    it) with the keyboard grab held;
// 2. disengage: from LockController::disengage() to the window back at its saved frame.
// Goal: under 100 ms each beyond the window manager's own time. Without a display set, runs on private
// displays under openbox and under xfwm4 in turn.
#include "app/AppState.h"
#include "focus/LockController.h"
#include "library/AddResources.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/X11Windows.h"
#include "shell/QuillmereApp.h"
#include "shell/StudyWindow.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kRounds = 20;
constexpr double goalBeyondMs = 100.0;
const QRect normalFrame(100, 120, 900, 700);

double spinUntil(const std::function<bool()>& done, const QElapsedTimer& since, int timeoutMs = 5000) {
    while (!done()) {
        if (since.elapsed() > timeoutMs) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return since.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both the X window (as the window manager configured it) and the widget have the frame.
bool at(QWidget* w, const QRect& frame) {
    return w->windowHandle()->geometry() == frame && w->geometry() == frame;
}

// Waits until the window manager has had its say and the window sits at frame.
bool settle(QWidget* w, const QRect& frame) {
    QElapsedTimer t;
    t.start();
    if (spinUntil([&] { return at(w, frame); }, t) < 0) return false;
    const qint64 quiet = t.elapsed() + 100;
    while (t.elapsed() < quiet)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return at(w, frame);
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& wm) {
    if (ours.empty() || wm.empty()) {
        std::printf("%s: no round completed\n", what);
        return;
    }
    const double o = median(ours), r = median(wm), worst = *std::max_element(ours.begin(), ours.end());
    std::printf(
        "%s: median %.1f ms, worst %.1f ms over %zu rounds; the window manager's own: median %.1f ms\n"
        "ratio %.2fx (ours / window manager's); beyond the window manager %.1f ms (goal < %.0f ms: %s)\n",
        what, o, worst, ours.size(), r, o / r, o - r, goalBeyondMs, o - r < goalBeyondMs ? "met" : "missed");
}
} // namespace

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!X11Windows::available() || !mainContext()) {
        std::printf("bench_lock: needs an X display with a window manager\n");
        return 1;
    }
    mainContext()->setAutosaveEnabled(false);
    QuillmereApp quillmere;
    const QString pdf = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    if (addToLibrary({QUrl::fromLocalFile(pdf)}) == 1 &&
        QTest::qWaitFor([] { return !mainContext()->all(RecordType::Resource).isEmpty(); }, 30000))
        AppState::shared().open(static_cast<Resource*>(mainContext()->all(RecordType::Resource).first()));
    StudyWindow* window = quillmere.window();
    const QRect screen = window->screen()->geometry();

    QWidget bare;
    std::vector<double> wmOn, wmOff, engage, disengage;
    for (int round = 0; round < kRounds; ++round) {
        // The reference: the window manager's full-screen round trip of a bare window.
        window->hide();
        bare.setGeometry(normalFrame);
        bare.show();
        bare.activateWindow();
        if (!settle(&bare, normalFrame)) continue;
        QElapsedTimer t;
        t.start();
        bare.showFullScreen();
        const double on = spinUntil([&] { return at(&bare, screen); }, t);
        if (on < 0 || !settle(&bare, screen)) continue;
        t.start();
        bare.showNormal();
        const double off = spinUntil([&] { return at(&bare, normalFrame); }, t);
        if (off < 0) continue;
        bare.hide();

        // Lock's kiosk on the study window.
        window->setGeometry(normalFrame);
        window->show();
        window->activateWindow();
        if (!settle(window, normalFrame)) continue;
        LockController lock;
        t.start();
        lock.engage();
        const double in = spinUntil([&] { return at(window, screen) && lock.keyboardGrab().isHeld(); }, t);
        if (in < 0 || !settle(window, screen)) continue;
        t.start();
        lock.disengage();
        const double out = spinUntil([&] { return at(window, normalFrame); }, t);
        if (out < 0) continue;
        wmOn.push_back(on);
        wmOff.push_back(off);
        engage.push_back(in);
        disengage.push_back(out);
    }
    report("engage (to full screen with the keyboard grab held)", engage, wmOn);
    report("disengage (to the saved frame)", disengage, wmOff);
    return engage.empty() ? 1 : 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QuillmereTest::runUnderEachWindowManager(argc, argv, [&] { return run(argc, argv); });
    QuillmereTest::isolateEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    return run(argc, argv);
}
