// The video player: from opening a video resource to its first frame shown (the page's video has a
// decoded frame), on the fixture clip over loopback, against the same clip in a bare QWebEngineView in the
// same run (goal: at most 1.3x). Then the longest stall of the event loop while the player plays
// (goal: never above 16 ms).
#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/YouTubeService.h"
#include "platform/WebProfile.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "viewers/StudyWebView.h"
#include "viewers/video/YouTubeController.h"
#include "viewers/video/YouTubeViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Odd, so the median is a measured value: of 7 sorted times, index 3.
constexpr int runs = 7;
// The tick is also the floor of the stall figure: an idle loop still shows gaps of about 4 ms. It
// has to stay well below the 16 ms goal for the result to mean anything.
constexpr int tickMs = 4;
constexpr int playMs = 4000;

// Needs at least one value, because the middle element is read without a test for an empty list.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Checks the condition before the clock, so a condition that already holds returns true without
// handling an event. The limit is looked at only between passes, so one slow handler can stretch
// the wait beyond timeoutMs. The 2 ms bounds a pass over pending events; it is not a sleep.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// A fixture that cannot be opened comes back as an empty array, the same as an empty file.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(QUILLMERE_FIXTURES "/video/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the page, in its own world, until its video has a frame to show.
bool waitForFrame(QWebEnginePage* page) {
    bool ready = false;
    bool asking = false;
    // runJavaScript answers later through the event loop, which waitFor turns between calls of
    // this condition. The asking flag keeps one question in flight at a time; a false answer
    // clears it and the next pass asks again, and a true one is seen at the top of the next pass.
    return waitFor([&] {
        if (ready) return true;
        if (!asking) {
            asking = true;
            // A readyState of 2 means data for the current position is there, and a width above 0
            // means that there is a picture. A page without a video element yet answers false, so
            // asking before the load has finished does no harm.
            page->runJavaScript(QStringLiteral("(function(){var v=document.querySelector('video');"
                                               "return !!v && v.readyState >= 2 && v.videoWidth > 0;})()"),
                                QWebEngineScript::MainWorld, [&](const QVariant& value) {
                                    ready = value.toBool();
                                    asking = false;
                                });
        }
        return false;
    });
}

// The longest gap between ticks of a fast timer: how long the event loop was blocked.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // The timer's handler holds this pointer, so the meter must stay where it was built. If ticks
    // come at 4, 8 and 30 ms, the gaps are 4, 4 and 22, and longest ends at 22. A gap is counted
    // when the tick that closes it arrives.
    StallMeter() {
        timer.setInterval(tickMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    // Called before the application object is built, so what it sets up is in place when
    // QApplication starts.
    prepareWebEngine();
    QApplication app(argc, argv);
    if (!mainContext()) {
        std::printf("no store\n");
        return 1;
    }
    LoopbackHttpServer server;
    server.listen();
    server.setPage(QStringLiteral("/watch"), fixture("watch.html"));
    // The clip is muted because Chromium lets muted video start without a user gesture. The path
    // is the one registered for the clip below, so the bare page plays the same bytes.
    server.setPage(QStringLiteral("/bare"), "<!doctype html><body style='margin:0;background:#000'>"
                                            "<video src='/media/clip-vp9.webm' autoplay muted "
                                            "style='width:100%;height:100%'></video></body>");
    LoopbackHttpServer::Response clip;
    clip.contentType = "video/webm";
    clip.body = fixture("clip-vp9.webm");
    server.setResponse(QStringLiteral("/media/clip-vp9.webm"), clip);
    // Points the player's hosts at the loopback server. Names under localhost resolve to the local
    // machine in Chromium, and the port is known only once the server listens. It has to be set
    // before the first viewer is made.
    YouTubeService service;
    service.domain = QStringLiteral("video.localhost");
    service.webHost = QStringLiteral("www.video.localhost");
    service.consentHost = QStringLiteral("consent.video.localhost");
    service.scheme = QStringLiteral("http");
    service.port = server.port();
    setYouTubeServiceForTesting(service);

    QWidget window;
    window.resize(900, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    waitFor([&] { return window.isVisible(); });
    // Creates the shared profile now, so that its cost does not fall into the first timed block.
    sharedWebProfile();

    // One warm-up of each, so both measure a started engine.
    std::vector<double> ours, bare;
    // Run -1 is the warm-up: 8 rounds are made and the 7 from 0 to 6 are recorded.
    for (int run = -1; run < runs; ++run) {
        {
            auto* resource = new Resource(QStringLiteral("Clip"), ResourceKind::youtube);
            resource->setYoutubeID(QStringLiteral("vp9Clip0001"));
            mainContext()->insert(resource);
            ViewerBridge bridge;
            QElapsedTimer clock;
            // Started before the viewer is constructed, so building the widget and its controller
            // counts as part of opening. The bare view below is timed from the same point.
            clock.start();
            auto* viewer = new YouTubeViewer(resource, &bridge, false, &window);
            layout->addWidget(viewer);
            viewer->show();
            if (!viewer->controller() || !waitForFrame(viewer->controller()->webView()->page())) {
                std::printf("the player never showed a frame\n");
                return 1;
            }
            if (run >= 0) ours.push_back(clock.nsecsElapsed() / 1e6);
            // Deleted before the bare view is built, so the two never decode side by side or share
            // the layout's space, and before the bridge it points to goes out of scope.
            delete viewer;
        }
        {
            QElapsedTimer clock;
            clock.start();
            auto* view = new QWebEngineView(&window);
            // Uses the same profile as the player, so the comparison is not blurred by a second
            // profile. The view is the page's parent and takes it along when deleted.
            auto* page = new QWebEnginePage(sharedWebProfile(), view);
            view->setPage(page);
            layout->addWidget(view);
            view->show();
            page->load(server.url(QStringLiteral("/bare")));
            if (!waitForFrame(page)) {
                std::printf("the bare view never showed a frame\n");
                return 1;
            }
            if (run >= 0) bare.push_back(clock.nsecsElapsed() / 1e6);
            delete view;
        }
    }
    const double a = median(ours), b = median(bare);
    std::printf("open to first frame (median of %d): player %.1f ms, bare web view %.1f ms\n", runs, a, b);
    // A player at 130 ms against a bare view at 100 ms prints 1.30x, just at the goal.
    std::printf("ratio %.2fx (goal at most 1.3x)\n", a / b);

    // The event loop while the player plays.
    auto* resource = new Resource(QStringLiteral("Clip"), ResourceKind::youtube);
    resource->setYoutubeID(QStringLiteral("vp9Clip0001"));
    mainContext()->insert(resource);
    ViewerBridge bridge;
    auto* viewer = new YouTubeViewer(resource, &bridge, false, &window);
    layout->addWidget(viewer);
    viewer->show();
    // A duration above 0 shows that the player has reported on its clip; play is asked for only
    // after that.
    waitFor([&] { return bridge.duration() > 0; });
    bridge.play();
    waitFor([&] { return bridge.isPlaying(); });
    // Made only once playback is reported, so stalls from building the viewer and loading the page
    // are left out.
    StallMeter stalls;
    QElapsedTimer played;
    played.start();
    // The condition ends the wait after 4000 ms; the limit of 9000 ms is larger, so it does not
    // cut the measurement short.
    waitFor([&] { return played.elapsed() > playMs; }, playMs + 5000);
    std::printf("longest event-loop stall while playing %d ms: %lld ms (tick %d ms; goal at most 16 ms), "
                "ratio %.2fx\n",
                playMs, static_cast<long long>(stalls.longest), tickMs, double(stalls.longest) / 16.0);
    // The viewer is a child of window, which is declared before the bridge and so is destroyed
    // after it. Deleting the viewer here keeps it from outliving the bridge it was given.
    delete viewer;
    return 0;
}
