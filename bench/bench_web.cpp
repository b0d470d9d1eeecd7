// The web viewer: the first web view of the process (construction, first paint, and the longest stall
// of the event loop meanwhile), and for a long real article (a chapter of the Debian Reference from the
// debian-reference-en package) the time from the page's finished load to the reader page shown,
// against Readability's own parse time in the same engine (the goal is below 1.5x). The fixed delay
// between the finished load and the extraction is left out of the ratio and reported apart.
#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/WebProfile.h"
#include "support/TestEnvironment.h"
#include "viewers/StudyWebView.h"
#include "viewers/web/WebController.h"
#include "viewers/web/WebPageScripts.h"
#include "viewers/web/WebViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// With 5 runs the median is the third smallest time.
constexpr int runs = 5;
constexpr int tickMs = 4;
const char* const articlePath = "/usr/share/debian-reference/ch09.en.html";

// Needs at least one value. The lists passed in gain one entry per run, so they hold 5 and index 2
// is taken.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Turns the event loop until the condition holds, testing it first on every pass. False means that
// the time ran out; the limit is checked between passes, so a handler that blocks delays it.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Makes the asynchronous call look synchronous by turning the event loop until the answer arrives,
// so other handlers can run inside this call. Scripts run in the application world, which sees the
// page's DOM but not its script variables. What one call defines there stays for later calls until
// the page navigates; the Readability steps below rely on that.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

// Serves one document over loopback HTTP.
class OnePageServer : public QTcpServer {
public:
    // Listens from the constructor on a port picked by the system, so url is usable as soon as the
    // object exists. The server has no parent, which moving it to another thread requires.
    explicit OnePageServer(QByteArray body) : m_body(std::move(body)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    // The flag on the socket keeps later data on the same connection from drawing
                    // a second answer.
                    if (!request.contains("\r\n\r\n") || s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    // The document itself; its images and style sheets are not there.
                    if (request.startsWith("GET " + url().path().toUtf8() + " "))
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: "
                                 "close\r\n"
                                 "Content-Length: " +
                                 QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    else
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Pending bytes are still written before the socket closes, so the body is not
                    // cut off.
                    s->disconnectFromHost();
                });
                // Sockets are children of the server and would otherwise pile up until it is
                // deleted.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ch09.en.html").arg(serverPort())); }

private:
    QByteArray m_body;
};

// The longest gap between ticks of a fast timer: how long the event loop was blocked.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // The clock starts with last at 0, so the first gap runs from construction to the first tick
    // or note. The handler keeps this pointer, so the meter must not be moved.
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
    // Closes the current gap without waiting for a tick. While code runs straight through without
    // returning to the event loop no tick can arrive, so a caller notes the end of such a stretch
    // itself. If last is 0 and construction ends at 35 ms, longest becomes 35 and counting goes on
    // from there.
    void note() {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
};

// Has to run before anything else touches the shared profile, since the engine starts only once
// per process. The window is shown and settled first, so its own cost stays out of the figures.
void firstWebView() {
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    waitFor([&] { return window.isVisible(); });
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    QWebEngineProfile* profile = sharedWebProfile();
    const double profileMade = clock.nsecsElapsed() / 1e6;
    // Begun after the profile is made, so the engine's start is reported on its own and not as a
    // stall.
    StallMeter stalls;
    // Made without a parent so that page and view can be timed apart. The view becomes its parent
    // below, and deleting the view then frees both.
    auto* page = new QWebEnginePage(profile);
    const double pageMade = clock.nsecsElapsed() / 1e6;
    auto* view = new StudyWebView(&window);
    const double viewMade = clock.nsecsElapsed() / 1e6;
    page->setParent(view);
    view->setPage(page);
    // The marks are cumulative, so each step is the difference of two: marks of 200, 203 and 210
    // ms print as 200, 3 and 7.
    std::printf("first web view: the shared profile (the engine's start) blocks %.1f ms; page %.1f ms, view "
                "%.1f ms\n",
                profileMade, pageMade - profileMade, viewMade - pageMade);
    layout->addWidget(view);
    view->show();
    const double constructed = clock.nsecsElapsed() / 1e6;
    // Construction ran without returning to the event loop, so its length is recorded here.
    stalls.note();
    bool finished = false;
    double loaded = 0;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&](bool) {
        loaded = clock.nsecsElapsed() / 1e6;
        finished = true;
    });
    view->setHtml(QStringLiteral("<html><body style='margin:0;background:#00ff00'></body></html>"));
    double painted = 0;
    // Looks at one pixel inside the view until it has the page's exact green, which shows that the
    // content reached the widget and not just that the load ended. Pixels are read only after the
    // load has finished, so the paint time is never earlier than the load time.
    waitFor([&] {
        if (!finished) return false;
        const QImage image = view->grab(QRect(10, 10, 1, 1)).toImage();
        if (image.isNull() || image.pixelColor(0, 0) != QColor(0, 255, 0)) return false;
        painted = clock.nsecsElapsed() / 1e6;
        return true;
    });
    stalls.note();
    std::printf(
        "  then view constructed at %.1f ms, page loaded %.1f ms, first paint %.1f ms; longest event-loop "
        "stall after the profile %lld ms (tick %d ms)\n",
        constructed, loaded, painted, static_cast<long long>(stalls.longest), tickMs);
    delete view;
}

// Times the viewer's whole path on a real article, then takes the same article apart step by step
// in the same page. The runs share one server and one resource, but each builds its own window,
// viewer and bridge.
void readerTiming() {
    QFile file(QString::fromLatin1(articlePath));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("%s is missing (install debian-reference-en); reader timing skipped\n", articlePath);
        return;
    }
    const QByteArray body = file.readAll();
    const int imageCount = int(body.count("<img"));
    // The server answers from a thread of its own, as a real one would, not from the engine's main loop.
    QThread serverThread;
    serverThread.start();
    auto* server = new OnePageServer(body);
    // Slots connected with the server as context run in its new thread from here on, and the
    // sockets are created there too.
    server->moveToThread(&serverThread);
    const QUrl articleURL = server->url();

    auto* resource = new Resource(QStringLiteral("127.0.0.1/ch09.en.html"), ResourceKind::web);
    resource->setUrlString(articleURL.toString());
    mainContext()->insert(resource);

    std::vector<double> pipeline, parse, extraction, extractStep, pageStep, readyStep, loadStep, parts[4];
    qint64 readerBytes = 0;
    int headingsKept = 0, codeKept = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run ends by leaving reader mode, so it is switched on again before the next viewer
        // is built.
        resource->setReaderMode(true);
        ViewerBridge bridge;
        QWidget window;
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        auto* viewer = new WebViewer(resource, &bridge, &window);
        QElapsedTimer clock;
        // -1 means not seen yet. Each mark is written only while it is negative, so the first
        // event counts and later ones, such as the reader page's own loadFinished, leave it alone.
        double pageLoaded = -1, readerShown = -1, extracted = -1;
        // Connected before the window is shown, so the handlers are on the controller from the
        // moment it is announced. The delay is set to 0 here, which keeps the fixed wait out of
        // the measured times.
        QObject::connect(viewer, &WebViewer::controllerCreated, viewer, [&](WebController* c) {
            c->setExtractionDelayForTesting(0);
            QObject::connect(c, &WebController::stageChanged, c, [&, c] {
                if (c->stage() == WebController::Stage::reader && extracted < 0)
                    extracted = clock.nsecsElapsed() / 1e6;
            });
            // The reader page counts as shown when loading ends while the stage is already reader;
            // the end of the article's own load comes in an earlier stage and is passed over.
            QObject::connect(c, &WebController::isLoadingChanged, c, [&, c] {
                if (!c->isLoading() && c->stage() == WebController::Stage::reader && readerShown < 0)
                    readerShown = clock.nsecsElapsed() / 1e6;
            });
        });
        layout->addWidget(viewer);
        window.show();
        clock.start();
        waitFor([&] { return viewer->controller() && viewer->controller()->webView(); });
        QWebEnginePage* page = viewer->controller()->webView()->page();
        // Hooked up right after the wait returns, with no events handled in between, so a load
        // that finishes later is not missed.
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) {
            if (ok && pageLoaded < 0) pageLoaded = clock.nsecsElapsed() / 1e6;
        });
        if (!waitFor([&] { return readerShown >= 0; })) {
            std::printf("the reader page did not appear\n");
            std::exit(1);
        }
        // With the load at 100 ms, extraction answered at 130 and the reader shown at 170,
        // pipeline gets 70, extractStep 30 and pageStep 40. The two steps add up within a run, but
        // their medians need not.
        pipeline.push_back(readerShown - pageLoaded);
        extractStep.push_back(extracted - pageLoaded);
        pageStep.push_back(readerShown - extracted);
        readerBytes =
            evaluate(page, QStringLiteral("document.documentElement.outerHTML.length")).toLongLong();
        const QVariantList kept =
            evaluate(page,
                     QStringLiteral("[document.querySelectorAll('#qm-article h1, #qm-article h2, #qm-article "
                                    "h3, #qm-article h4').length, document.querySelectorAll('#qm-article "
                                    "pre').length]"))
                .toList();
        if (run == 0) {
            // The reader page as the learner sees it, to look at.
            window.grab().save(QuillmereTest::screenshotPath(QStringLiteral("bench-web-reader.png")));
        }
        headingsKept = kept.value(0).toInt();
        codeKept = kept.value(1).toInt();
        // These times belong to the document now in the page, so they must be read before the
        // viewer leaves the reader page. Both are milliseconds since that navigation started.
        const QVariantList timing =
            evaluate(page, QStringLiteral("(function(){var t=performance.timing;return "
                                          "[t.domContentLoadedEventEnd-t.navigationStart,"
                                          "t.loadEventStart-t.navigationStart];})()"))
                .toList();
        readyStep.push_back(timing.value(0).toDouble());
        loadStep.push_back(timing.value(1).toDouble());

        // Readability alone, in the same engine, on the same page.
        viewer->controller()->setReaderMode(false);
        waitFor([&] { return !viewer->controller()->isLoading(); });
        QFile reader(QStringLiteral(":/Readability.js"));
        reader.open(QIODevice::ReadOnly);
        const QString library = QString::fromUtf8(reader.readAll());
        // The trailing 0 becomes the script's result, so a plain number is sent back whatever the
        // library's last statement yields. Loading it in a call of its own keeps that cost out of
        // the parse time.
        evaluate(page, library + QStringLiteral(";0"));
        // Readability changes the document it parses. Working on a clone leaves the page intact
        // for the two measurements that follow. The time is taken inside the page, so the trip
        // between processes is not in it.
        parse.push_back(evaluate(page, QStringLiteral("(function(){var t=performance.now();"
                                                      "new Readability(document.cloneNode(true)).parse();"
                                                      "return performance.now()-t;})()"))
                            .toDouble());
        // Timed from outside the page, so this figure includes the trip there and back as well as
        // the work.
        QElapsedTimer extract;
        extract.start();
        evaluate(page, readerExtractionScript());
        extraction.push_back(extract.nsecsElapsed() / 1e6);
        // Splits the work into its steps. The fourth value is the length of the JSON in
        // characters, not a time, and lands in parts[3]. DOMPurify is not loaded by this block
        // itself, so it has to stay after the extraction script.
        const QVariantList split =
            evaluate(
                page,
                QStringLiteral(
                    "(function(){var t0=performance.now();var a=new "
                    "Readability(document.cloneNode(true)).parse();var t1=performance.now();"
                    "var c=DOMPurify.sanitize(a.content,{FORBID_ATTR:['data-qm']});var t2=performance.now();"
                    "var "
                    "j=JSON.stringify({title:a.title,byline:a.byline||'',site:a.siteName||'',content:c});var "
                    "t3=performance.now();"
                    "return [t1-t0,t2-t1,t3-t2,j.length];})()"))
                .toList();
        for (int i = 0; i < 4; ++i)
            parts[i].push_back(split.value(i).toDouble());
    }
    const double p = median(pipeline), r = median(parse);
    std::printf("reader for %s (%lld bytes, reader page %lld characters), median of %d:\n", articlePath,
                static_cast<long long>(body.size()), static_cast<long long>(readerBytes), runs);
    // The kept numbers are those of the last run. The totals count the tag text in the whole file,
    // headings outside the article included, so keeping fewer than the total does not by itself
    // mean that article text was lost.
    std::printf("  kept: %d of %d headings, %d of %d code blocks\n", headingsKept,
                int(body.count("<h1") + body.count("<h2") + body.count("<h3") + body.count("<h4")), codeKept,
                int(body.count("<pre")));
    std::printf(
        "  load finished -> reader page shown: %.1f ms (plus the fixed %d ms delay before extraction)\n", p,
        WebController::extractionDelayMs);
    std::printf(
        "  Readability's own parse: %.1f ms; libraries + parse + sanitise + JSON, evaluated: %.1f ms\n", r,
        median(extraction));
    std::printf("  of which extraction answered after %.1f ms, reader page loaded %.1f ms later\n",
                median(extractStep), median(pageStep));
    std::printf("  reader document: shell ready %.1f ms, loaded with the article's %d images %.1f ms after "
                "its start\n",
                median(readyStep), imageCount, median(loadStep));
    std::printf("  in the page: parse %.1f ms, sanitise %.1f ms, JSON %.1f ms (%.0f characters)\n",
                median(parts[0]), median(parts[1]), median(parts[2]), median(parts[3]));
    // 120 ms from load to reader page against a parse of 100 ms prints 1.20x.
    std::printf("  ratio: %.2fx (goal below 1.5x)\n", p / r);
    // The server and its sockets belong to the other thread, so they are deleted there, while its
    // event loop still runs. The blocking call returns once that is done; only then may the loop
    // be told to quit. The wait matters because a QThread must not be destroyed while running.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    // Comes before QApplication, so the engine's preparation is in place when the application
    // object is built.
    prepareWebEngine();
    QApplication app(argc, argv);
    if (!mainContext()) {
        std::fprintf(stderr, "no store: %s\n", qPrintable(sharedContainerError()));
        return 1;
    }
    // The order matters: the reader timing opens web views of its own, after which no view could
    // be the first of the process.
    firstWebView();
    readerTiming();
    return 0;
}
