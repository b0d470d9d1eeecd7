// labels: web gui
// shards: 4
#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/Preferences.h"
#include "app/ViewerBridge.h"
#include "app/YouTubeSession.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/YouTubeService.h"
#include "platform/WebCookies.h"
#include "platform/WebProfile.h"
#include "support/LoopbackHttpServer.h"
#include "support/PageScript.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"
#include "viewers/StudyWebView.h"
#include "viewers/video/SignInModel.h"
#include "viewers/video/YouTubeController.h"
#include "viewers/video/YouTubeSignInSheet.h"
#include "viewers/video/YouTubeViewer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkCookie>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using QuillmereTest::screenshotPath;

namespace {

// Upper limit in milliseconds for waits that depend on the web page. The waits below poll and
// return as soon as their condition holds, so raising it slows down failing runs, not passing
// ones.
constexpr int kWebTimeout = 20000;

// Adds the folder, so callers pass a bare file name: "watch.html" is looked up as
// "video/watch.html".
QByteArray fixture(const QString& name) {
    return QuillmereTest::fixture(QStringLiteral("video/") + name);
}

// Evaluates a script in the page's own world (as the site's scripts would) and waits for its value.
QVariant evaluate(YouTubeController* controller, const QString& script,
                  quint32 world = QWebEngineScript::MainWorld) {
    // Both the controller and its view can be null (a controller with a refused id creates no
    // view), so the check happens here and runScript is then given a null page. The world matters
    // too: names the player script defines in ApplicationWorld, such as window.__qm, are invisible
    // from the default MainWorld.
    return QuillmereTest::runScript(controller && controller->webView() ? controller->webView()->page()
                                                                        : nullptr,
                                    script, world, kWebTimeout);
}

// Asks the video element itself, in seconds. That differs from bridge.currentTime(), which a seek
// moves at once and which otherwise follows the page's reports, so tests that care about the real
// picture wait on this value. A result that is no number reads as 0.
double pageTime(YouTubeController* c) {
    return evaluate(c, QStringLiteral("document.getElementById('video').currentTime")).toDouble();
}

// Names under .localhost resolve to the loopback interface in Chromium, so one server on one port
// plays several hosts while cookies and navigation rules still see them as different.
// signin.localhost is a sibling of video.localhost, not a subdomain, so a cookie for one does not
// reach the other.
YouTubeService loopbackService(quint16 port) {
    YouTubeService s;
    s.domain = QStringLiteral("video.localhost");
    s.webHost = QStringLiteral("www.video.localhost");
    s.shortLinkHost = QStringLiteral("short.localhost");
    s.privacyEmbedDomain = QStringLiteral("embed.localhost");
    s.consentHost = QStringLiteral("consent.video.localhost");
    s.signInHost = QStringLiteral("accounts.signin.localhost");
    s.signInDomain = QStringLiteral("signin.localhost");
    s.scheme = QStringLiteral("http");
    s.port = port;
    return s;
}

// The video viewer in a window of its own, like the Workspace's viewer area.
struct Screen {
    // The host owns the layout and the viewer through Qt's parent links, so the raw viewer pointer
    // is valid as long as the host. The resource and the bridge are not owned: callers declare the
    // bridge before the Screen, which makes the viewer go first. The window is shown here because
    // later isVisible() checks on child widgets need a visible parent.
    explicit Screen(Resource* resource, ViewerBridge* bridge, bool compact = false) {
        host = std::make_unique<QWidget>();
        host->resize(900, 560);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        viewer = new YouTubeViewer(resource, bridge, compact, host.get());
        layout->addWidget(viewer);
        host->show();
    }
    // Returns null once the viewer has been hidden, because hiding gives up the controller. A
    // pointer kept from an earlier call must not be used after viewer->hide().
    YouTubeController* controller() const { return viewer->controller(); }
    std::unique_ptr<QWidget> host;
    YouTubeViewer* viewer = nullptr;
};

} // namespace

// One server and one store serve the whole run, and Qt Test runs the slots in the order they are
// declared. Handlers a case installs stay in place for later cases, and so do logged requests and
// counters, which is why many cases take a baseline number first and compare with that.
class TestYouTubePlayer : public QObject {
    Q_OBJECT

    LoopbackHttpServer m_server;

    // Creates a video resource in the shared main context. A duration of 0 stands for unknown. The
    // address is built from the service in force at the time of the call, so it holds the loopback
    // port of that moment. Callers do not delete the result.
    Resource* makeVideo(const QString& id, double mediaTime = 0, double mediaDuration = 0) {
        auto* resource = new Resource(QStringLiteral("Fixture video"), ResourceKind::youtube);
        resource->setYoutubeID(id);
        resource->setUrlString(youtubeService().watchURL(id).toString());
        resource->setMediaTime(mediaTime);
        resource->setMediaDuration(mediaDuration);
        // When the insert fails nothing else holds the object, so it is freed here and the caller
        // gets null.
        if (!mainContext()->insert(resource)) {
            delete resource;
            return nullptr;
        }
        return resource;
    }

    // Waits until the page reports a known duration.
    static bool waitForPlayer(YouTubeController* c, ViewerBridge* bridge) {
        // A failure also ends the wait with true, so that a broken page does not cost the full
        // timeout; callers that need a working player check failure() separately. Loading must be
        // over as well, because a duration alone may still be the one from the page before a
        // reload.
        return QTest::qWaitFor(
            [&] { return c && !c->isLoading() && (c->failure() || bridge->duration() > 0); }, kWebTimeout);
    }


    // The site as a new visitor meets it: the watch page of consentClip1 sends a visitor without the
    // consent cookie to the consent host, whose "Accept all" sets it and returns to where it came
    // from; the sign-in service's form returns through the site's own sign-in page, which sets the
    // session cookie and goes on to its "next" address.
    void serveConsentAndSignIn() {
        const QString site = QStringLiteral("http://www.video.localhost:%1").arg(m_server.port());
        const QString consent = QStringLiteral("http://consent.video.localhost:%1").arg(m_server.port());
        // The handlers below run long after this function has returned, so they capture by value:
        // the page body, the addresses and the two helper lambdas are all copied into them. A
        // capture by reference would dangle.
        const QByteArray watch = fixture(QStringLiteral("watch.html"));
        const auto redirect = [](const QString& to) {
            LoopbackHttpServer::Response response;
            response.status = 302;
            response.headers.append(std::pair<QByteArray, QByteArray>("Location", to.toUtf8()));
            return response;
        };
        // Reads one query value from a request target and removes one layer of percent-encoding.
        // For "/signin?next=%2Fwatch%3Fv%3DsignInClip1" and "next" it gives
        // "/watch?v=signInClip1". An address nested deeper keeps its own encoding, which the next
        // redirect needs.
        const auto query = [](const QString& target, const QString& key) {
            return QUrlQuery(target.section(QLatin1Char('?'), 1)).queryItemValue(key, QUrl::FullyDecoded);
        };
        // Takes the place of the plain page registered in initTestCase and stays for the cases
        // that follow. The other video ids still get the same watch page as before.
        m_server.setHandler(QStringLiteral("/watch"), [=](const QString& target, const QByteArray& head) {
            // The cookie is looked for in the raw request head, and "CONSENT=YES" also matches the
            // stored value "CONSENT=YES+1". The whole target is then encoded into "continue", so
            // its own "?" and "&" stay part of that one value and a start time such as t=12s
            // survives the detour.
            if (query(target, QStringLiteral("v")) == QLatin1String("consentClip1") &&
                !head.contains("CONSENT=YES"))
                return redirect(consent + QStringLiteral("/consent?continue=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(site + target)));
            LoopbackHttpServer::Response page;
            page.body = watch;
            return page;
        });
        m_server.setPage(QStringLiteral("/consent"), fixture(QStringLiteral("consent.html")));
        // Goes back to "continue" whatever was chosen, but sets the cookie just for set=yes.
        // Without it, /watch would send the visitor straight to the consent page again.
        m_server.setHandler(QStringLiteral("/save"), [=](const QString& target, const QByteArray&) {
            auto response = redirect(query(target, QStringLiteral("continue")));
            if (query(target, QStringLiteral("set")) == QLatin1String("yes"))
                response.headers.append(std::pair<QByteArray, QByteArray>(
                    "Set-Cookie", "CONSENT=YES+1; Domain=video.localhost; Path=/; Max-Age=86400"));
            return response;
        });
        m_server.setPage(QStringLiteral("/v3/signin/identifier"), fixture(QStringLiteral("signin-service-form.html")));
        m_server.setHandler(QStringLiteral("/v3/signin/submit"), [=](const QString& target, const QByteArray&) {
            return redirect(query(target, QStringLiteral("continue")));
        });
        // "next" is appended to the site's address, so it has to be a path such as "/" or
        // "/watch?v=signInClip1". The cookie travels with the redirect itself, so the session
        // exists before the next page is requested.
        m_server.setHandler(QStringLiteral("/signin"), [=](const QString& target, const QByteArray&) {
            auto response = redirect(site + query(target, QStringLiteral("next")));
            response.headers.append(std::pair<QByteArray, QByteArray>(
                "Set-Cookie", "SAPISID=in-player; Domain=video.localhost; Path=/; Max-Age=86400"));
            return response;
        });
        LoopbackHttpServer::Response clip;
        clip.contentType = "video/webm";
        clip.body = fixture(QStringLiteral("clip-long.webm"));
        m_server.setResponse(QStringLiteral("/media/clip-long.webm"), clip);
    }

    // Counts requests by path alone: "/watch?v=a&t=4s" counts for "/watch", while "/signin-done"
    // does not count for "/signin". The number covers the whole log of the server, so compare it
    // with an earlier count to learn what one step caused.
    int requestsFor(const QString& path) const {
        int n = 0;
        for (const QString& target : m_server.requests())
            n += target.section(QLatin1Char('?'), 0, 0) == path;
        return n;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first case. If a check in here fails, the cases are not
    // run.
    void initTestCase() {
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // The port is known only once the server listens, and the service description further down
        // is built from it, so this has to come first.
        QVERIFY(m_server.listen());
        m_server.setPage(QStringLiteral("/watch"), fixture(QStringLiteral("watch.html")));
        m_server.setPage(QStringLiteral("/ServiceLogin"), fixture(QStringLiteral("signin.html")));
        m_server.setPage(QStringLiteral("/consent"), "<!doctype html><title>Consent</title>");
        m_server.setPage(QStringLiteral("/@somechannel"), "<!doctype html><title>Channel</title>");
        const QList<std::pair<QString, QByteArray>> media{{QStringLiteral("clip-vp9.webm"), "video/webm"},
                                                          {QStringLiteral("clip-theora.ogv"), "video/ogg"},
                                                          {QStringLiteral("clip-h264.mp4"), "video/mp4"},
                                                          {QStringLiteral("clip-hevc.mp4"), "video/mp4"}};
        for (const auto& [name, type] : media) {
            LoopbackHttpServer::Response response;
            response.contentType = type;
            response.body = fixture(name);
            // An empty fixture is reported here by its name. Otherwise it would show up much later
            // as a playback failure in a case that has nothing to do with it.
            QVERIFY2(!response.body.isEmpty(), qPrintable(name));
            m_server.setResponse(QStringLiteral("/media/") + name, response);
        }
        LoopbackHttpServer::Response done;
        done.body = fixture(QStringLiteral("signin-done.html"));
        // SAPISID on the site's domain is the cookie that counts as a signed-in session, as the
        // rows of signInRules show. PREF is sent along as a cookie that does not count. Both are
        // appended as separate Set-Cookie headers.
        done.headers.append(std::pair<QByteArray, QByteArray>(
            "Set-Cookie", "SAPISID=never-shown; Domain=video.localhost; Path=/"));
        done.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "PREF=f1; Path=/"));
        m_server.setResponse(QStringLiteral("/signin-done"), done);
        // From here on addresses, navigation rules and cookie rules use the loopback hosts. This
        // must precede the first makeVideo(), which builds its address from the current service.
        setYouTubeServiceForTesting(loopbackService(m_server.port()));
        AppState::shared().setTypingResumeForTesting(300);
    }

    // Runs after each case and each data row, also after a failed one. Dropping the clock override
    // matters because statusMessages installs one that reads a local variable of its own, which is
    // gone by now.
    void cleanup() {
        AppState::shared().resetForTesting();
        Clock::setNowForTesting({});
    }

    // ---- Pure rules ----

    void watchURL_data() {
        // The start time is given in whole seconds, cut and not rounded, from 4 s on and not
        // within the last 5 s. With a duration of 600 the limit is 595: 594.9 gives "594s" and
        // 595.5 gives none. A duration of 0 switches the end check off. The last rows hold values
        // that do not fit an integer; converting those directly is undefined behaviour in C++, so
        // they must be sorted out before the conversion.
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("start");
        QTest::newRow("just under four seconds") << 3.9 << 600.0 << QString();
        QTest::newRow("four seconds") << 4.0 << 600.0 << QStringLiteral("4s");
        QTest::newRow("unknown duration") << 100.0 << 0.0 << QStringLiteral("100s");
        QTest::newRow("within the last five seconds") << 595.5 << 600.0 << QString();
        QTest::newRow("just before the last five") << 594.9 << 600.0 << QStringLiteral("594s");
        QTest::newRow("not a number") << qQNaN() << 600.0 << QString();
        QTest::newRow("a huge negative time") << -3.8e118 << 600.0 << QString();
        QTest::newRow("minus infinity") << -qInf() << 600.0 << QString();
        QTest::newRow("beyond any integer") << 1e300 << 0.0 << QString();
    }
    void watchURL() {
        QFETCH(double, time);
        QFETCH(double, duration);
        QFETCH(QString, start);
        // A missing "t" reads as an empty string from QUrlQuery, so the rows with an empty
        // expectation ask for an address without a usable start time.
        const QUrl url = YouTubeController::watchURL(QStringLiteral("vp9Clip0001"), time, duration);
        const QUrlQuery query(url);
        QCOMPARE(url.path(), QStringLiteral("/watch"));
        QCOMPARE(query.queryItemValue(QStringLiteral("v")), QStringLiteral("vp9Clip0001"));
        QCOMPARE(query.queryItemValue(QStringLiteral("t")), start);
    }

    // The main frame may show this one video's watch page, the consent host, the site's exact
    // sign-in page and the sign-in service; an embedded frame may go elsewhere. The addresses use
    // port 1 or no port at all, and one uses https, while the service runs on http with the
    // server's port, so the rules must decide by host and path and not compare scheme or port
    // there.
    void navigationPolicy_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<bool>("allowed");
        const QString site = QStringLiteral("http://www.video.localhost:1");
        QTest::newRow("this video") << site + "/watch?v=vp9Clip0001&t=4s" << true << true;
        QTest::newRow("another video") << site + "/watch?v=otherVideo1" << true << false;
        QTest::newRow("a channel") << site + "/@somechannel" << true << false;
        QTest::newRow("the home page") << site + "/" << true << false;
        QTest::newRow("another site") << "https://elsewhere.example/" << true << false;
        // Host names must match at a dot. "evilvideo.localhost" ends with the text
        // "video.localhost" but is a different site, so a plain endsWith() would let it through.
        QTest::newRow("a name that only ends like the site")
            << "http://evilvideo.localhost/watch?v=vp9Clip0001" << true << false;
        QTest::newRow("the consent host") << "http://consent.video.localhost/consent" << true << true;
        QTest::newRow("the site's sign-in page")
            << site + "/signin?next=%2Fwatch%3Fv%3Dvp9Clip0001" << true << true;
        QTest::newRow("below the site's sign-in page") << site + "/signin/elsewhere" << true << false;
        QTest::newRow("the sign-in service")
            << "https://accounts.signin.localhost/ServiceLogin" << true << true;
        QTest::newRow("a name that only ends like sign-in")
            << "https://evilsignin.localhost/" << true << false;
        QTest::newRow("an embedded frame elsewhere") << "https://ads.example/frame" << false << true;
        QTest::newRow("about") << "about:blank" << true << true;
        QTest::newRow("data") << "data:text/html,hi" << true << true;
        QTest::newRow("blob") << "blob:http://www.video.localhost/x" << true << true;
        QTest::newRow("a file") << "file:///etc/passwd" << true << false;
        QTest::newRow("another application") << "mailto:someone@example.org" << true << false;
    }
    void navigationPolicy() {
        QFETCH(QString, url);
        QFETCH(bool, mainFrame);
        QFETCH(bool, allowed);
        QCOMPARE(YouTubeController::allowsNavigation(QUrl(url), mainFrame, QStringLiteral("vp9Clip0001")),
                 allowed);
    }

    // The limit of 12 belongs to the blank side: 12 is still blank and 13 is not.
    void blankFrame_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("blank");
        QTest::newRow("black") << 0 << true;
        QTest::newRow("at the limit") << 12 << true;
        QTest::newRow("one above") << 13 << false;
    }
    void blankFrame() {
        QFETCH(int, level);
        QFETCH(bool, blank);
        // Green stays 0 on purpose of the rule being tested: at level 13 the grey value by qGray
        // is 13 * (11 + 5) / 32, about 6, so a check on averaged brightness would still call the
        // frame blank. The channels have to be compared one by one.
        QImage frame(64, 64, QImage::Format_RGB32);
        frame.fill(QColor(level, 0, level));
        QCOMPARE(YouTubeController::isBlankFrame(frame), blank);
        // A null image counts as blank, so code that gets no picture can treat it the same way as
        // a black one.
        QVERIFY(YouTubeController::isBlankFrame(QImage()));
    }

    // An id with characters outside the accepted set gives an empty script; it is refused rather
    // than escaped. An accepted id arrives as a JSON value, and the marker QM_CONFIG must not be
    // left in the finished text.
    void videoIDsReachTheScriptEncoded() {
        QVERIFY(YouTubeController::playerScript(QStringLiteral("a'b\"c</script>")).isEmpty());
        QVERIFY(YouTubeController::playerScript(QString()).isEmpty());
        const QString script = YouTubeController::playerScript(QStringLiteral("vp9Clip0001"));
        QVERIFY(script.contains(QStringLiteral("\"videoID\":\"vp9Clip0001\"")));
        QVERIFY(!script.contains(QStringLiteral("QM_CONFIG")));
        // A resource whose id is refused shows a failure rather than a spinner that never ends.
        Resource* bad = makeVideo(QStringLiteral("x';alert(1);'"));
        ViewerBridge bridge;
        YouTubeController controller;
        // The refusal is decided inside load() itself. The checks follow without a wait, so the
        // failure has to be set before load() returns and no view may have been created.
        controller.load(bad, &bridge);
        QVERIFY(!controller.webView());
        QVERIFY(!controller.isLoading());
        QCOMPARE(controller.failure(), YouTubeController::noVideoFailure);
    }

    // ---- Status messages and commands, without a page ----

    void statusMessages() {
        // Reports are handed straight to the controller, and no step returns to the event loop, so
        // a real page cannot slip a report of its own in between them.
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"), 0, 0);
        ViewerBridge bridge;
        YouTubeController c;
        c.load(resource, &bridge);
        QDateTime now = QDateTime::currentDateTimeUtc();
        // The clock reads the local variable by reference, so adding milliseconds to it moves time
        // for the controller without waiting.
        Clock::setNowForTesting([&now] { return now; });
        // Not an object: nothing at all, not even the loading state.
        c.handleStatusForTesting(QJsonArray{1, 2});
        c.handleStatusForTesting(QJsonValue(QStringLiteral("t")));
        QVERIFY(c.isLoading());
        // Fields of the wrong type count as missing; no text becomes a number.
        c.handleStatusForTesting(QJsonObject{{"t", "12"}, {"d", "100"}, {"paused", "false"}, {"ad", 1}});
        QVERIFY(!c.isLoading());
        QVERIFY(!bridge.isPlaying());
        QCOMPARE(bridge.duration(), 0.0);
        // The first message with a duration saves at once; 2.0 s later nothing, 2.1 s later again.
        c.handleStatusForTesting(QJsonObject{{"t", 10.0}, {"d", 100.0}, {"paused", false}});
        QVERIFY(bridge.isPlaying());
        QCOMPARE(resource->mediaTime(), 10.0);
        QCOMPARE(resource->progress(), 0.1);
        now = now.addMSecs(2000);
        c.handleStatusForTesting(QJsonObject{{"t", 12.0}, {"d", 100.0}, {"paused", false}});
        // The bridge follows each accepted report, while the resource is written at intervals:
        // here the bridge already shows 12 and the resource still holds 10.
        QCOMPARE(bridge.currentTime(), 12.0);
        QCOMPARE(resource->mediaTime(), 10.0);
        now = now.addMSecs(100);
        c.handleStatusForTesting(QJsonObject{{"t", 30.0}, {"d", 100.0}, {"paused", false}});
        QCOMPARE(resource->mediaTime(), 30.0);
        // A time past the end is clamped; during an advert time and duration stay.
        c.handleStatusForTesting(QJsonObject{{"t", 1e9}, {"d", 100.0}});
        QCOMPARE(bridge.currentTime(), 100.0);
        // The advert's own 5 of 15 seconds must not replace the video's 100 of 100, or the saved
        // place would be lost. The playing flag is still taken from the report.
        c.handleStatusForTesting(QJsonObject{{"t", 5.0}, {"d", 15.0}, {"ad", true}, {"paused", false}});
        QVERIFY(c.isAd());
        QVERIFY(bridge.isPlaying());
        QCOMPARE(bridge.currentTime(), 100.0);
        QCOMPARE(bridge.duration(), 100.0);
        // Seeks are refused during an advert.
        c.seek(50);
        QCOMPARE(bridge.currentTime(), 100.0);
        // A zero duration changes only the flags.
        c.handleStatusForTesting(QJsonObject{{"t", 7.0}, {"d", 0.0}, {"cc", true}, {"ccAvailable", true}});
        QVERIFY(!c.isAd());
        QVERIFY(c.captionsOn() && c.captionsAvailable());
        QCOMPARE(bridge.currentTime(), 100.0);
        // A media error is the failure state, with its text.
        c.handleStatusForTesting(QJsonObject{{"t", 0.0}, {"d", 0.0}, {"error", 4}});
        QCOMPARE(c.failure(), YouTubeController::mediaErrorText(4));
        // A later report without an error clears the failure, so a page that recovers does not
        // stay behind the failure text.
        c.handleStatusForTesting(QJsonObject{{"t", 1.0}, {"d", 100.0}});
        QVERIFY(!c.failure());
        // Ends the controller's work while the variable the clock reads still exists. The
        // controller was declared before that variable and is therefore destroyed after it.
        c.teardown();
    }

    void loopAndAnchors() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        YouTubeController c;
        c.load(resource, &bridge);
        c.handleStatusForTesting(QJsonObject{{"t", 20.0}, {"d", 100.0}});
        QVERIFY(!c.loopA());
        c.setLoopEnd(); // without A nothing
        QVERIFY(!c.loopB());
        // The loop points are taken from the bridge's current time, so A is 20 here. The reports
        // before each call stand in for the playing video.
        c.setLoopStart();
        c.handleStatusForTesting(QJsonObject{{"t", 20.4}, {"d", 100.0}});
        c.setLoopEnd(); // shorter than half a second
        QVERIFY(!c.loopB());
        c.handleStatusForTesting(QJsonObject{{"t", 30.0}, {"d", 100.0}});
        // 30 is 10 s after A and so is accepted. The return to A shows in the bridge without any
        // answer from a page, because a seek sets the bridge's time itself.
        c.setLoopEnd();
        QCOMPARE(c.loopB(), 30.0);
        QCOMPARE(bridge.currentTime(), 20.0); // back to A at once
        c.handleStatusForTesting(QJsonObject{{"t", 35.0}, {"d", 100.0}});
        c.setLoopStart(); // past B: B goes
        QCOMPARE(c.loopA(), 35.0);
        QVERIFY(!c.loopB());
        c.clearLoop();
        QVERIFY(!c.loopA() && !c.loopB());

        c.handleStatusForTesting(QJsonObject{{"t", 75.9}, {"d", 100.0}});
        // Anchors hold whole seconds and are cut, not rounded: 75.9 becomes 75.
        QCOMPARE(bridge.currentAnchor(), std::optional<Anchor>(Anchor::time(75)));
        // Page and scroll anchors mean nothing to a video and must leave the time at 75.9; a time
        // anchor is the kind that seeks.
        bridge.jump(Anchor::page(3));
        bridge.jump(Anchor::scroll(0.5));
        QCOMPARE(bridge.currentTime(), 75.9);
        bridge.jump(Anchor::time(42));
        QCOMPARE(bridge.currentTime(), 42.0);
        c.teardown();
    }

    void teardownWithoutDuration_savesNothing() {
        Resource* fresh = makeVideo(QStringLiteral("vp9Clip0001"), 3, 0);
        ViewerBridge bridge;
        auto c = std::make_unique<YouTubeController>();
        c->load(fresh, &bridge);
        // With no duration there is no basis for a progress value, so the teardown must leave the
        // saved 3 s and the progress of 0 as they were instead of writing the start position over
        // them.
        c->teardown();
        QCOMPARE(fresh->mediaTime(), 3.0);
        QCOMPARE(fresh->progress(), 0.0);
        // A known duration from before is written back at once.
        Resource* known = makeVideo(QStringLiteral("vp9Clip0001"), 50, 200);
        ViewerBridge bridge2;
        YouTubeController c2;
        c2.load(known, &bridge2);
        // No report has arrived, so place and duration are the stored ones, and the progress
        // becomes 50 / 200 = 0.25.
        c2.teardown();
        QCOMPARE(known->progress(), 0.25);
    }

    // A session is recognised by the exact, case-sensitive name SAPISID on the site's domain or
    // below it. Signing out goes by domain alone, whatever the name, and also covers the sign-in
    // service. A leading dot in the domain makes no difference, but a name that merely ends in the
    // same letters is another site.
    void signInRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("signOut");
        QTest::newRow("the site's cookie") << "SAPISID"
                                           << ".video.localhost" << true << true;
        QTest::newRow("on a subdomain") << "SAPISID"
                                        << "www.video.localhost" << true << true;
        QTest::newRow("another name") << "PREF"
                                      << ".video.localhost" << false << true;
        QTest::newRow("another site") << "SAPISID"
                                      << ".elsewhere.localhost" << false << false;
        QTest::newRow("a name that only ends like it") << "SAPISID"
                                                       << "evilvideo.localhost" << false << false;
        QTest::newRow("the sign-in service") << "SID"
                                             << ".signin.localhost" << false << true;
        QTest::newRow("case of the name") << "sapisid"
                                          << ".video.localhost" << false << true;
    }
    void signInRules() {
        QFETCH(QString, name);
        QFETCH(QString, domain);
        QFETCH(bool, session);
        QFETCH(bool, signOut);
        const CookieKey key{name.toUtf8(), domain, QStringLiteral("/"), false};
        QCOMPARE(isYouTubeSessionCookie(key), session);
        QCOMPARE(isYouTubeSignOutCookie(key), signOut);
    }

    void signOutWithFakeCookies() {
        FakeWebCookies fake;
        fake.cookies = {{"SAPISID", QStringLiteral(".video.localhost"), QStringLiteral("/"), true},
                        {"SID", QStringLiteral(".signin.localhost"), QStringLiteral("/"), true},
                        {"KEEP", QStringLiteral("elsewhere.localhost"), QStringLiteral("/"), false}};
        setWebCookiesForTesting(&fake);
        bool answered = false, signedIn = false;
        // The answer may come later through the event loop, and the callback writes to locals by
        // reference. The wait below therefore also keeps this function alive until the callback
        // has run.
        hasYouTubeSession(this, [&](bool value) {
            answered = true;
            signedIn = value;
        });
        QTRY_VERIFY(answered);
        QVERIFY(signedIn);
        // The session number is a counter that goes up with each change, not a yes or no, and
        // earlier cases may have raised it. Comparing with the value taken here keeps the case
        // independent of them.
        const int before = AppState::shared().youtubeSession();
        bool out = false;
        signOutOfYouTube(this, [&] { out = true; });
        QTRY_VERIFY(out);
        QCOMPARE(AppState::shared().youtubeSession(), before + 1);
        // The site's and the sign-in service's cookies go; the one from elsewhere.localhost
        // belongs to neither and has to survive.
        QCOMPARE(fake.cookies.size(), 1);
        QCOMPARE(fake.cookies.first().name, QByteArray("KEEP"));
        // Nothing to delete still counts as a sign-out.
        out = false;
        signOutOfYouTube(this, [&] { out = true; });
        QTRY_VERIFY(out);
        QCOMPARE(AppState::shared().youtubeSession(), before + 2);
        // The fake lives on this stack frame, so the override must be taken back before the
        // function ends. signInAndOut also relies on the real cookies being in place again.
        setWebCookiesForTesting(nullptr);
    }

    // ---- The real player over loopback ----

    void playsOnThePage() {
        // Opened at the saved whole second.
        {
            // The inner block destroys this viewer before the next one opens. The saved 4.5 s is
            // cut to t=4s, and with a duration of 0 the rule about the last five seconds does not
            // apply.
            Resource* saved = makeVideo(QStringLiteral("vp9Clip0001"), 4.5, 0);
            ViewerBridge bridge;
            Screen screen(saved, &bridge);
            QVERIFY(waitForPlayer(screen.controller(), &bridge));
            QVERIFY(m_server.requests().contains(QStringLiteral("/watch?v=vp9Clip0001&t=4s")));
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(bridge.currentTime() - 4) < 0.3, kWebTimeout);
        }
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(c && c->webView());
        QVERIFY(screen.viewer->isReady());
        QVERIFY(waitForPlayer(c, &bridge));
        QVERIFY2(!c->failure(), qPrintable(c->failure().value_or(QString())));
        // The clip lasts about 8 s; rounding takes care of the fraction the container reports.
        QCOMPARE(qRound(bridge.duration()), 8);
        // Held despite the page's autoplay.
        QTest::qWait(600); // waits for the absence of playing
        QVERIFY(!bridge.isPlaying());
        QVERIFY(evaluate(c, QStringLiteral("document.getElementById('video').paused")).toBool());
        QCOMPARE(bridge.currentTime(), 0.0);
        // The style hides the page around the player, and the player's own controls.
        QCOMPARE(
            evaluate(c, QStringLiteral("getComputedStyle(document.getElementById('secondary')).display")),
            QVariant(QStringLiteral("none")));
        QCOMPARE(evaluate(c, QStringLiteral("getComputedStyle(document.getElementById('chrome')).display")),
                 QVariant(QStringLiteral("none")));
        QCOMPARE(
            evaluate(c, QStringLiteral("getComputedStyle(document.getElementById('movie_player')).position")),
            QVariant(QStringLiteral("fixed")));
        QVERIFY(c->captionsAvailable());
        QVERIFY(!c->captionsOn());

        // Play and pause through the bridge.
        bridge.play();
        QTRY_VERIFY_WITH_TIMEOUT(bridge.currentTime() > 1.0, kWebTimeout);
        QVERIFY(bridge.isPlaying());
        bridge.pause();
        QTRY_VERIFY(evaluate(c, QStringLiteral("document.getElementById('video').paused")).toBool());
        QTRY_VERIFY(!bridge.isPlaying());

        // Skip back, never below zero.
        c->skip(-5);
        QTRY_VERIFY_WITH_TIMEOUT(pageTime(c) < 0.1, kWebTimeout);
        c->skip(2.5);
        QTRY_VERIFY(qAbs(pageTime(c) - 2.5) < 0.6);

        // Speed, enforced by the page's poll.
        c->setRate(1.5);
        QTRY_COMPARE(evaluate(c, QStringLiteral("document.getElementById('video').playbackRate")).toDouble(),
                     1.5);

        // Captions and mute.
        c->toggleCaptions();
        QTRY_VERIFY(c->captionsOn());
        c->toggleMute();
        QTRY_VERIFY(c->isMuted());
        c->toggleMute();
        QTRY_VERIFY(!c->isMuted());

        // The A-B loop wraps.
        c->seek(1);
        QTRY_VERIFY(qAbs(pageTime(c) - 1) < 0.3);
        QTRY_VERIFY(qAbs(bridge.currentTime() - 1) < 0.3);
        c->setLoopStart();
        bridge.play();
        // Waiting past 2.3 puts B at least about 1.3 s after A, well above the half second below
        // which setLoopEnd() does nothing.
        QTRY_VERIFY_WITH_TIMEOUT(bridge.currentTime() > 2.3, kWebTimeout);
        c->setLoopEnd();
        QVERIFY(c->loopB());
        const double a = *c->loopA(), b = *c->loopB();
        double highest = 0;
        bool wrapped = false;
        double last = bridge.currentTime();
        // Runs at each poll of the wait below. A drop of more than 0.3 s from one sample to the
        // next counts as the jump back: from 2.4 to 1.1, for example, but not a small correction.
        // The flag stays set once raised, so evaluating the expression again cannot lose the
        // result.
        auto sample = [&] {
            const double t = bridge.currentTime();
            highest = std::max(highest, t);
            if (t + 0.3 < last) wrapped = true;
            last = t;
            return wrapped;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(sample(), "the loop never went back to A", kWebTimeout);
        // The page enforces the end of the loop from a poll, so playing may run slightly past B.
        // 0.6 s is the overshoot allowed.
        QVERIFY2(highest < b + 0.6, qPrintable(QString::number(highest)));
        QVERIFY(last >= a - 1);

        // An advertisement: time and seeks wait for it to end.
        evaluate(c, QStringLiteral("document.getElementById('movie_player').classList.add('ad-showing')"));
        QTRY_VERIFY(c->isAd());
        QTRY_VERIFY(screen.viewer->adButton()->isVisible());
        QVERIFY(!screen.viewer->backButton()->isEnabled());
        QVERIFY(!screen.viewer->scrubber()->isVisible());
        screen.host->grab().save(screenshotPath(QStringLiteral("video-advert.png")));
        evaluate(c, QStringLiteral("document.getElementById('movie_player').classList.remove('ad-showing')"));
        QTRY_VERIFY(!c->isAd());

        // Leaving the screen saves the position and the store.
        bridge.pause();
        QTRY_VERIFY(!bridge.isPlaying());
        // Read before hiding, because hiding writes the position back and gives up the controller;
        // the pointer c must not be used after that.
        const double at = bridge.currentTime();
        screen.host->grab().save(screenshotPath(QStringLiteral("video-player.png")));
        screen.viewer->hide();
        QVERIFY(!screen.viewer->controller());
        QVERIFY(qAbs(resource->mediaTime() - at) < 0.6);
        QVERIFY(resource->progress() > 0);
    }

    // After every reload the page gets the learner's speed and loop again.
    void reloadKeepsSpeedAndLoop() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        c->setRate(0.75);
        // The bridge's time changes as soon as seek() is called, so A becomes exactly 1.0 without
        // waiting for the page. The exact comparison at the end depends on that.
        c->seek(1);
        c->setLoopStart();
        // The spy has to exist before reload(), or a quick load could finish unnoticed and the
        // wait would run into its timeout.
        QSignalSpy loaded(c->webView()->page(), &QWebEnginePage::loadFinished);
        c->reload();
        QVERIFY(loaded.wait(kWebTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), kWebTimeout);
        // Until the script has been injected into the new document window.__qm does not exist; the
        // expression then gives 0, and the wait goes on instead of stopping at a script error.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(c, QStringLiteral("window.__qm ? window.__qm.rate : 0"),
                                           QWebEngineScript::ApplicationWorld)
                                      .toDouble(),
                                  0.75, kWebTimeout);
        QCOMPARE(evaluate(c, QStringLiteral("window.__qm.a"), QWebEngineScript::ApplicationWorld).toDouble(),
                 1.0);
        // The page's own world sees none of it.
        QCOMPARE(evaluate(c, QStringLiteral("typeof window.__qm")), QVariant(QStringLiteral("undefined")));
    }

    // The page's own links and the location guard keep the view on this video.
    void staysOnThisVideo() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        // Three links of the fixture page, clicked as the page's own code would do it. The checks
        // read both the id and the host from the view's address, since a foreign page could also
        // have a "v" value.
        for (const char* id : {"other", "channel", "offsite"}) {
            evaluate(c, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
            QTest::qWait(400); // the view stays: waits for the absence of a navigation
            QCOMPARE(QUrlQuery(c->webView()->url()).queryItemValue(QStringLiteral("v")),
                     QStringLiteral("vp9Clip0001"));
            QCOMPARE(c->webView()->url().host(), QStringLiteral("www.video.localhost"));
        }
        // An on-site page reached without a navigation (as the site's own history does) is brought back.
        QSignalSpy back(c->webView()->page(), &QWebEnginePage::loadFinished);
        // pushState changes the address without a navigation request, so the navigation policy is
        // not asked. Just the check on the current location can notice it and load the watch page
        // again.
        evaluate(c, QStringLiteral("history.pushState({}, '', '/@somechannel')"));
        QTRY_COMPARE_WITH_TIMEOUT(c->webView()->url().path(), QStringLiteral("/watch"), kWebTimeout);
        // The watch page is loaded anew; the click below must reach that document, not the one leaving.
        QTRY_VERIFY_WITH_TIMEOUT(!back.isEmpty(), kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(bridge.duration() > 0 && !c->isLoading(), kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(c, QStringLiteral("document.getElementById('consent') !== null")).toBool(), kWebTimeout);
        // The consent host may be visited.
        evaluate(c, QStringLiteral("document.getElementById('consent').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(c->webView()->url().host(), QStringLiteral("consent.video.localhost"),
                                  kWebTimeout);
        QVERIFY(!c->failure());
    }

    // H.264 and AAC play only in a Qt WebEngine built with the proprietary codecs, so that row
    // depends on the installed build. HEVC is expected to fail and stands for a file the engine
    // cannot decode.
    void formats_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("plays");
        QTest::newRow("VP9 and Opus in WebM") << "vp9Clip0001" << true;
        QTest::newRow("Theora and Vorbis in Ogg") << "theoraClip1" << true;
        QTest::newRow("H.264 and AAC in MP4") << "h264Clip001" << true;
        QTest::newRow("HEVC in MP4") << "hevcClip001" << false;
    }
    void formats() {
        QFETCH(QString, id);
        QFETCH(bool, plays);
        Resource* resource = makeVideo(id);
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        if (!plays) {
            QTRY_VERIFY_WITH_TIMEOUT(c->failure(), kWebTimeout);
            QCOMPARE(c->failure(), YouTubeController::mediaErrorText(4));
            // The layer is the widget that contains the label. Comparing with the label's parent
            // checks that the failure layer is the one on top, not just that the text was set.
            QCOMPARE(screen.viewer->shownLayer(), screen.viewer->failureLabel()->parentWidget());
            QCOMPARE(screen.viewer->failureLabel()->text(), *YouTubeController::mediaErrorText(4));
            screen.host->grab().save(screenshotPath(QStringLiteral("video-undecodable.png")));
            return;
        }
        QVERIFY(waitForPlayer(c, &bridge));
        QVERIFY2(!c->failure(), qPrintable(c->failure().value_or(QString())));
        bridge.play();
        QTRY_VERIFY_WITH_TIMEOUT(bridge.currentTime() > 0.5, kWebTimeout);
        QVERIFY(!c->failure());
    }

    void failureAndTryAgain() {
        // Nothing listens on this port, so the load fails with a real connection error and not
        // with a simulated one.
        setYouTubeServiceForTesting(loopbackService(LoopbackHttpServer::unusedPort()));
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QTRY_VERIFY_WITH_TIMEOUT(c->failure(), kWebTimeout);
        QVERIFY(!c->isLoading());
        QVERIFY(screen.viewer->tryAgainButton()->isVisible());
        QVERIFY(!screen.viewer->failureLabel()->text().isEmpty());
        screen.host->grab().save(screenshotPath(QStringLiteral("video-failure.png")));
        // The service changes back while the viewer stays open. The resource still stores an
        // address with the dead port, so trying again works only if the controller builds its
        // address from the current service at each load.
        setYouTubeServiceForTesting(loopbackService(m_server.port()));
        QTest::mouseClick(screen.viewer->tryAgainButton(), Qt::LeftButton);
        QVERIFY(waitForPlayer(c, &bridge));
        QVERIFY(!c->failure());
        // A null layer means nothing covers the player any more.
        QCOMPARE(screen.viewer->shownLayer(), nullptr);
    }

    void forgedStatusIsIgnored() {
        Resource* resource = makeVideo(QStringLiteral("forgedClip1"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        // The highest value is kept and not the last one, because a wrong duration could be
        // replaced by the next genuine report before the check. The real clip rounds to 8 s.
        double highest = 0;
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(50); // samples for a second: waits for the absence of a forged duration
            highest = std::max(highest, bridge.duration());
        }
        QCOMPARE(qRound(highest), 8);
        QVERIFY(bridge.currentTime() < 9);
    }

    void frameCaptureAndSnip() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        AppState::shared().open(resource);
        // Snips are started through AppState, so this case has to use AppState's own bridge
        // instead of a local one; otherwise the snip would not reach this player.
        ViewerBridge* bridge = AppState::shared().bridge();
        Screen screen(resource, bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, bridge));
        c->seek(3.4);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - 3.4) < 0.2, kWebTimeout);
        // The frame at the new time is there to be drawn.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(c, QStringLiteral("(function(v){return !v.seeking && v.readyState >= 2;})"
                                       "(document.getElementById('video'))"))
                .toBool(),
            kWebTimeout);

        std::optional<QImage> frame;
        int calls = 0;
        c->captureFrame([&](std::optional<QImage> image) {
            ++calls;
            frame = std::move(image);
        });
        QTRY_VERIFY_WITH_TIMEOUT(calls == 1, kWebTimeout);
        QVERIFY(frame);
        // 320 x 180 is the size of the video's own picture. A grab of the view would have the size
        // of the widget, so the size tells which of the two ways was taken.
        QCOMPARE(frame->size(), QSize(320, 180)); // the canvas frame, not the view
        QVERIFY(!YouTubeController::isBlankFrame(*frame));
        frame->save(screenshotPath(QStringLiteral("video-frame.png")));

        // A frame the page cannot give (no video yet) falls back to the view, exactly once.
        evaluate(c, QStringLiteral("document.getElementById('video').remove()"));
        calls = 0;
        frame.reset();
        c->captureFrame([&](std::optional<QImage> image) {
            ++calls;
            frame = std::move(image);
        });
        QTRY_VERIFY_WITH_TIMEOUT(calls == 1, kWebTimeout);
        QVERIFY(frame && frame->size() == c->webView()->size() * c->webView()->devicePixelRatioF());
        QTest::qWait(200); // waits for the absence of a second answer
        QCOMPARE(calls, 1);
        // The second screen uses the same bridge, so the first viewer must have let go of its
        // controller before another one is attached.
        screen.viewer->hide();
        QTRY_VERIFY(!screen.viewer->controller());

        // Snip into notes: the frame with a time anchor that jumps back.
        Screen second(resource, bridge);
        YouTubeController* c2 = second.controller();
        QVERIFY(waitForPlayer(c2, bridge));
        c2->seek(2);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c2) - 2) < 0.2, kWebTimeout);
        QTRY_VERIFY(qAbs(bridge->currentTime() - 2) < 0.2);
        // The snip is made asynchronously and added to the notes when the frame arrives, so the
        // case waits for the list to grow by one. If it does not, the toast's text explains why in
        // the failure message.
        const qsizetype snipsBefore = resource->snips().size();
        AppState::shared().startSnip();
        QTRY_VERIFY2_WITH_TIMEOUT(resource->snips().size() == snipsBefore + 1,
                                  qPrintable(AppState::shared().toast() ? AppState::shared().toast()->text
                                                                        : QStringLiteral("no toast")),
                                  kWebTimeout);
        Snip* snip = resource->snips().last();
        QCOMPARE(snip->anchorKind(), QStringLiteral("time"));
        QCOMPARE(snip->anchorValue(), 2.0);
        QVERIFY(resource->notes().contains(QStringLiteral("![Snip](assets/")));
        QVERIFY(resource->notes().contains(QStringLiteral("[0:02]")));
        // Moves away to 6 s first. Without that the jump back to 2 s would pass without doing
        // anything.
        c2->seek(6);
        QTRY_VERIFY(qAbs(pageTime(c2) - 6) < 0.3);
        const auto anchor = Anchor::fromStored(snip->anchorKind(), snip->anchorValue());
        QVERIFY(anchor);
        bridge->jump(*anchor);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c2) - 2) < 0.3, kWebTimeout);
    }

    // Typing notes pauses a playing video and resumes it after the last keystroke.
    void typingPausesAndResumes() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        AppState::shared().open(resource);
        ViewerBridge* bridge = AppState::shared().bridge();
        Screen screen(resource, bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, bridge));
        bridge->play();
        QTRY_VERIFY_WITH_TIMEOUT(bridge->isPlaying(), kWebTimeout);
        // One keystroke pauses the video, and it goes on by itself when no more follow. The paused
        // state is short-lived, so the page is asked directly for it; the bridge hears of it
        // later.
        AppState::shared().noteTyping();
        QTRY_VERIFY(evaluate(c, QStringLiteral("document.getElementById('video').paused")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            !evaluate(c, QStringLiteral("document.getElementById('video').paused")).toBool(), kWebTimeout);
        QTRY_VERIFY(bridge->isPlaying());
    }

    // ---- The screen ----

    void controlBar() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        YouTubeViewer* v = screen.viewer;
        QVERIFY(waitForPlayer(c, &bridge));
        QCOMPARE(v->controlBar()->height(), 44);
        QCOMPARE(v->speedButton()->text(), QStringLiteral("1×"));
        QStringList rows;
        for (QAction* action : v->speedMenu()->actions())
            rows << action->text();
        QCOMPARE(rows, QStringList({QStringLiteral("Speed"), QStringLiteral("0.5×"), QStringLiteral("0.75×"),
                                    QStringLiteral("Normal"), QStringLiteral("1.25×"), QStringLiteral("1.5×"),
                                    QStringLiteral("1.75×"), QStringLiteral("2×")}));
        // Index 0 is the heading "Speed" and index 1 is 0.5×, so index 2 is 0.75×. Adding an entry
        // above shifts this number.
        v->speedMenu()->actions().at(2)->trigger(); // 0.75×
        QCOMPARE(c->rate(), 0.75);
        QCOMPARE(v->speedButton()->text(), QStringLiteral("0.75×"));
        // B can be set only once A exists, and the button to clear the loop appears together with
        // A.
        QVERIFY(!v->loopBButton()->isEnabled());
        QVERIFY(!v->clearLoopButton()->isVisible());
        QTest::mouseClick(v->loopAButton(), Qt::LeftButton);
        QVERIFY(v->loopBButton()->isEnabled());
        QVERIFY(v->clearLoopButton()->isVisible());
        QVERIFY(v->loopAButton()->text().startsWith(QStringLiteral("A 0:")));
        QTest::mouseClick(v->clearLoopButton(), Qt::LeftButton);
        QVERIFY(!v->clearLoopButton()->isVisible());
        QCOMPARE(v->loopAButton()->text(), QStringLiteral("A"));

        // Ctrl+Alt+P toggles playing.
        QTest::keyClick(screen.host.get(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(bridge.isPlaying(), kWebTimeout);
        QCOMPARE(v->playButton()->toolTip(), QStringLiteral("Pause"));
        QTest::keyClick(screen.host.get(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(!bridge.isPlaying());

        // Scrubbing: the label follows the thumb, the release seeks.
        QSlider* slider = v->scrubber();
        QVERIFY(slider->isEnabled());
        // Press, move and release are set on the slider directly, which leaves mouse coordinates
        // out of it. Its values are milliseconds, so 6000 reads 0:06 while held, and the seek
        // follows on release.
        slider->setSliderDown(true);
        slider->setSliderPosition(6000);
        QCOMPARE(v->elapsedLabel()->text(), QStringLiteral("0:06"));
        slider->setSliderDown(false);
        QTRY_VERIFY(qAbs(pageTime(c) - 6) < 0.3);
        screen.host->grab().save(screenshotPath(QStringLiteral("video-controls.png")));
    }

    void compactBar() {
        Resource* resource = makeVideo(QStringLiteral("vp9Clip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge, true);
        screen.host->resize(620, 420);
        YouTubeController* c = screen.controller();
        YouTubeViewer* v = screen.viewer;
        QVERIFY(waitForPlayer(c, &bridge));
        // In the compact bar the loop buttons are hidden and their commands move into the speed
        // menu; separators are skipped when the entries are collected because they have no text
        // worth comparing.
        QVERIFY(!v->loopControls()->isVisible());
        QVERIFY(!v->loopTag()->isVisible());
        QStringList items;
        for (QAction* action : v->speedMenu()->actions())
            if (!action->isSeparator()) items << action->text();
        QVERIFY(items.contains(QStringLiteral("Set Loop Start (A)")));
        QVERIFY(items.contains(QStringLiteral("Clear Loop")));
        // Seeks and loop points follow each other without waiting, because each seek updates the
        // bridge at once. A is 1 and B is 3, and the tag and its tooltip must be right
        // immediately.
        c->seek(1);
        c->setLoopStart();
        c->seek(3);
        c->setLoopEnd();
        QVERIFY(v->loopTag()->isVisible());
        QCOMPARE(v->loopTag()->toolTip(), QStringLiteral("Looping 0:01 – 0:03"));
        screen.host->grab().save(screenshotPath(QStringLiteral("video-compact.png")));
    }

    // ---- Sign-in over loopback, on the real cookie store ----

    void signInAndOut() {
        QWebEngineCookieStore* store = sharedWebProfile()->cookieStore();
        // Two cookies are placed beforehand: KEEP belongs to an unrelated site and must survive
        // signing out, while SID belongs to the sign-in service and must go.
        QNetworkCookie other("KEEP", "1");
        other.setDomain(QStringLiteral("elsewhere.localhost"));
        other.setPath(QStringLiteral("/"));
        store->setCookie(other, QUrl(QStringLiteral("http://elsewhere.localhost/")));
        QNetworkCookie sid("SID", "2");
        sid.setDomain(QStringLiteral(".signin.localhost"));
        sid.setPath(QStringLiteral("/"));
        store->setCookie(sid, QUrl(QStringLiteral("http://accounts.signin.localhost/")));

        const int before = AppState::shared().youtubeSession();
        QWidget window;
        window.resize(800, 760);
        window.show();
        auto* sheet = new YouTubeSignInSheet(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The sheet deletes itself on closing, so the raw pointer must not be used afterwards. The
        // QPointer becomes null at that moment, and that is what the wait below looks for.
        QPointer<YouTubeSignInSheet> guard(sheet);
        // open() returns at once, unlike exec(), so the test can go on and wait while the page
        // runs its course.
        sheet->open();
        QCOMPARE(sheet->size(), QSize(520, 680));
        // Through the sign-in service to the video site, which sets its cookie: the sheet closes itself.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, kWebTimeout);
        QCOMPARE(AppState::shared().youtubeSession(), before + 1);
        QVERIFY(AppState::shared().toast());
        QCOMPARE(AppState::shared().toast()->text, QStringLiteral("Signed in to YouTube"));

        bool answered = false, signedIn = false;
        hasYouTubeSession(this, [&](bool value) {
            answered = true;
            signedIn = value;
        });
        QTRY_VERIFY(answered);
        QVERIFY(signedIn);

        bool out = false;
        signOutOfYouTube(this, [&] { out = true; });
        QTRY_VERIFY_WITH_TIMEOUT(out, kWebTimeout);
        QCOMPARE(AppState::shared().youtubeSession(), before + 2);
        // Reset before asking again; the answer from the first question would otherwise satisfy
        // the wait immediately.
        answered = false;
        hasYouTubeSession(this, [&](bool value) {
            answered = true;
            signedIn = value;
        });
        QTRY_VERIFY(answered);
        QVERIFY(!signedIn);
        // The cast is unchecked and holds only while no fake cookies are installed. The list gives
        // the cookies one by one, which shows that signing out removed those of the two domains
        // and nothing from elsewhere.
        auto& mirror = static_cast<ProfileCookies&>(webCookies());
        const QList<CookieKey> left = mirror.current();
        QVERIFY(std::none_of(left.begin(), left.end(), isYouTubeSignOutCookie));
        QVERIFY(std::any_of(left.begin(), left.end(), [](const CookieKey& k) { return k.name == "KEEP"; }));
    }

    // Cancel closes the sheet without a sign-in while the service waits for the learner.
    void signInCancelled() {
        const QString login = QStringLiteral("/ServiceLogin");
        m_server.setPage(login, fixture(QStringLiteral("signin-form.html")));
        // The failing checks of Qt Test return from the function, so the page is put back by a
        // guard. The next case needs the login page that goes on by itself.
        const auto restore =
            qScopeGuard([&] { m_server.setPage(login, fixture(QStringLiteral("signin.html"))); });
        const int before = AppState::shared().youtubeSession();
        QWidget window;
        window.show();
        auto* sheet = new YouTubeSignInSheet(&window);
        sheet->open();
        // Waits for the form's title, so the cancel comes while the page is loaded and waiting for
        // input, not while it is still loading.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->model()->webView()->title(), QStringLiteral("Sign in: password"),
                                  kWebTimeout);
        sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
        QCOMPARE(AppState::shared().youtubeSession(), before);
        QVERIFY(!AppState::shared().toast());
        // This sheet is not set to delete itself, which keeps its result readable after closing
        // and makes deleting it the test's job.
        delete sheet;
    }

    // The login page here goes on to the video site by itself shortly after loading; cancelled first,
    // that page never comes and the sign-in raises nothing.
    void signInCancelledBeforeThePageCompletes_raisesNothingLater() {
        const int before = AppState::shared().youtubeSession();
        // An earlier sign-in has already requested this page, so the later check looks for no
        // increase rather than for zero.
        const int completions = requestsFor(QStringLiteral("/signin-done"));
        QWidget window;
        window.show();
        auto* sheet = new YouTubeSignInSheet(&window);
        sheet->open();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->model()->webView()->title(), QStringLiteral("Sign in"), kWebTimeout);
        sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        // Waits for a completion that must not come: well past the page's own delay.
        QTest::qWait(1500);
        QCOMPARE(requestsFor(QStringLiteral("/signin-done")), completions);
        QCOMPARE(AppState::shared().youtubeSession(), before);
        // The sheet is closed but not deleted, so its model can still be asked whether the sign-in
        // was counted as finished.
        QVERIFY(!sheet->model()->finished());
        QVERIFY(!AppState::shared().toast());
        delete sheet;
    }

    // ---- The site as learners meet it ----

    // A watch page that sends a new visitor to the consent page: the consent page is loaded once and
    // left as it is, and "Accept all" brings back this video at the saved place.
    void consentRedirect_loadsOnceAndReturnsToThisVideo() {
        serveConsentAndSignIn();
        // 12.5 s of 30 is neither near the start nor in the last five seconds, so the address
        // carries t=12s. That value has to come through the consent page and back.
        Resource* resource = makeVideo(QStringLiteral("consentClip1"), 12.5, 30);
        const int consentLoads = requestsFor(QStringLiteral("/consent"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QTRY_COMPARE_WITH_TIMEOUT(c->webView()->url().host(), QStringLiteral("consent.video.localhost"),
                                  kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(c, QStringLiteral("document.getElementById('acceptAll') !== null")).toBool(), kWebTimeout);
        // Taken once the consent page is showing, so the first visit to the watch page is already
        // included. A further request during the wait would mean the location guard is pulling the
        // view away from the consent page.
        const int watchLoads = requestsFor(QStringLiteral("/watch"));
        // Waits for bounces that must not come: the page stays put for several polls.
        QTest::qWait(3000);
        QCOMPARE(requestsFor(QStringLiteral("/consent")), consentLoads + 1);
        QCOMPARE(requestsFor(QStringLiteral("/watch")), watchLoads);
        QCOMPARE(c->webView()->url().host(), QStringLiteral("consent.video.localhost"));
        // The consent page keeps its own look (no black player style over it).
        QCOMPARE(evaluate(c, QStringLiteral("document.getElementById('qm-style') === null")), QVariant(true));
        screen.host->grab().save(screenshotPath(QStringLiteral("video-consent.png")));

        evaluate(c, QStringLiteral("document.getElementById('acceptAll').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(YouTubeController::isWatchPage(c->webView()->url(), QStringLiteral("consentClip1")),
                                 kWebTimeout);
        QCOMPARE(QUrlQuery(c->webView()->url()).queryItemValue(QStringLiteral("t")), QStringLiteral("12s"));
        QVERIFY(waitForPlayer(c, &bridge));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - 12) < 0.5, kWebTimeout);
        // The bridge hears the time from the page's reports, which may trail the page on a busy machine.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(bridge.currentTime() - 12) < 1.0, qPrintable(QString::number(bridge.currentTime())),
                                  kWebTimeout);
        // The page reopens at the whole second, so the saved 12.5 may go back to 12 but not below
        // it.
        QVERIFY(resource->mediaTime() >= 12);
        QCOMPARE(requestsFor(QStringLiteral("/consent")), consentLoads + 1);
    }

    // The location guard's reload (the site switching its history to another video) comes back to
    // this video where the learner was, and the saved place is not overwritten with the start.
    void guardReload_keepsThePlace() {
        serveConsentAndSignIn();
        Resource* resource = makeVideo(QStringLiteral("longClip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        // 14.6 is cut to t=14s in the address of the reload, so that is the place to expect
        // afterwards.
        c->seek(14.6);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - 14.6) < 0.3, kWebTimeout);
        // The resource is written at intervals, not with each report. The case waits until the new
        // place has been saved, or the minimum recorded from here on would start too low.
        QTRY_VERIFY_WITH_TIMEOUT(resource->mediaTime() > 14, kWebTimeout);
        double lowest = resource->mediaTime();
        // Ties the connection to this function: the object is destroyed before the minimum and
        // before the screen, so a change saved while the screen closes no longer reaches the
        // lambda. Recording the minimum catches a short-lived save of the start position, which a
        // check at the end alone would miss.
        QObject watcher;
        connect(resource, &Resource::changed, &watcher,
                [&] { lowest = std::min(lowest, resource->mediaTime()); });
        evaluate(c, QStringLiteral("history.pushState({}, '', '/watch?v=otherVideo1')"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().contains(QStringLiteral("/watch?v=longClip0001&t=14s")),
                                 kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading() && YouTubeController::isWatchPage(c->webView()->url(),
                                                                                   QStringLiteral("longClip0001")),
                                 kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - 14) < 0.5, kWebTimeout);
        QVERIFY2(qAbs(bridge.currentTime() - 14) < 1.0, qPrintable(QString::number(bridge.currentTime())));
        // The reload starts at 14, and half a second is allowed below that. A save of the start
        // position would show as a value near 0.
        QVERIFY2(lowest >= 14 - 0.5, qPrintable(QString::number(lowest)));
    }

    // Signing in inside the player (the site's own sign-in link): the form is posted, the sign-in
    // service returns through the site's sign-in page, and the learner is back on this video, also when
    // that page would go elsewhere on the site.
    void signInInsideThePlayer_returnsToThisVideo_data() {
        QTest::addColumn<QString>("next");
        QTest::newRow("back to this video") << QStringLiteral("/watch?v=signInClip1");
        QTest::newRow("to the site's home page") << QStringLiteral("/");
    }
    void signInInsideThePlayer_returnsToThisVideo() {
        QFETCH(QString, next);
        serveConsentAndSignIn();
        Resource* resource = makeVideo(QStringLiteral("signInClip1"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        const int before = AppState::shared().youtubeSession();
        const QString site = QStringLiteral("http://www.video.localhost:%1").arg(m_server.port());
        // Two layers of encoding, one for each redirect to come: "next" is encoded inside the
        // site's sign-in address, and that whole address again inside "continue". A next of "/"
        // becomes "%2F" and then "%252F", and each handler takes one layer off.
        const QString signIn = QStringLiteral("http://accounts.signin.localhost:%1/v3/signin/identifier?continue=")
                                   .arg(m_server.port()) +
                               QString::fromLatin1(QUrl::toPercentEncoding(
                                   site + QStringLiteral("/signin?next=") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(next))));
        // Turns the address into a quoted and escaped JavaScript string. QJsonDocument takes an
        // array or object and not a bare string, so the address is put in an array and the two
        // brackets are cut off again.
        evaluate(c, QStringLiteral("location.href = %1").arg(QString::fromUtf8(
                        QJsonDocument(QJsonArray{signIn}).toJson(QJsonDocument::Compact).chopped(1).mid(1))));
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(c, QStringLiteral("document.getElementById('next') !== null")).toBool(),
                                 kWebTimeout);
        evaluate(c, QStringLiteral("document.getElementById('next').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(requestsFor(QStringLiteral("/signin")) > 0, kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            YouTubeController::isWatchPage(c->webView()->url(), QStringLiteral("signInClip1")), kWebTimeout);
        QVERIFY(waitForPlayer(c, &bridge));
        QVERIFY(!c->failure());
        bool answered = false, signedIn = false;
        hasYouTubeSession(this, [&](bool value) {
            answered = true;
            signedIn = value;
        });
        QTRY_VERIFY(answered);
        QVERIFY(signedIn);
        // An open Settings window learns of it at once, as after the sign-in sheet: raised exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(AppState::shared().youtubeSession(), before + 1, kWebTimeout);
        // Waiting for the player once more gives a second, late raise time to happen before the
        // counter is checked again.
        QVERIFY(waitForPlayer(c, &bridge));
        QCOMPARE(AppState::shared().youtubeSession(), before + 1);
    }

    // A click on the scrubber's track seeks there; the arrow keys step five seconds.
    void scrubberTrackClickAndKeysSeek() {
        // Provides the long clip. With about 30 s, three quarters is 22.5 s, which leaves room for
        // one step back to 17.5 and two forward to 27.5 without touching either end.
        serveConsentAndSignIn();
        Resource* resource = makeVideo(QStringLiteral("longClip0001"));
        ViewerBridge bridge;
        Screen screen(resource, &bridge);
        YouTubeController* c = screen.controller();
        QVERIFY(waitForPlayer(c, &bridge));
        QSlider* slider = screen.viewer->scrubber();
        QTRY_VERIFY(slider->isEnabled());
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        // The style decides where the track lies inside the widget, so the click position is
        // worked out from its groove and not from the widget's full width.
        const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const QPoint threeQuarters(groove.left() + groove.width() * 3 / 4, slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, threeQuarters);
        const double target = 0.75 * bridge.duration();
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - target) < 1.0, kWebTimeout);
        // The thumb stays where it was put as the page goes on reporting.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(bridge.currentTime() - target) < 1.0, kWebTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(slider->value() / 1000.0 - target) < 1.0, kWebTimeout);

        // A key steps from the position the thumb shows; wait until it shows the page's time.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(slider->value() / 1000.0 - pageTime(c)) < 0.25, kWebTimeout);
        const double before = slider->value() / 1000.0;
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        // Waits for the first step to arrive before the next keys. One step back and two forward
        // end at the start plus 5, since -5 + 10 = 5.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - (before - 5)) < 0.5, kWebTimeout);
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pageTime(c) - (before + 5)) < 0.5, kWebTimeout);
    }

    // A file the site cannot find, and one cut short, each say what went wrong; the cut one keeps the
    // place playing reached instead of its end, and neither gives a snip of the black picture.
    void missingAndCutShortFiles_areToldAsSuch_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing") << QStringLiteral("missingClip1") << YouTubeController::notFetchedFailure;
        QTest::newRow("cut short") << QStringLiteral("cutClip00001") << YouTubeController::cutShortFailure;
    }
    void missingAndCutShortFiles_areToldAsSuch() {
        QFETCH(QString, id);
        QFETCH(QString, failure);
        serveConsentAndSignIn();
        LoopbackHttpServer::Response cut;
        cut.contentType = "video/webm";
        // The beginning of the file is intact, so the player learns the full duration, while the
        // data ends after about 8 s. It is served under a path of its own, which leaves the
        // complete clip usable.
        cut.body = fixture(QStringLiteral("clip-long.webm")).left(60000); // about the first 8 of 30 s
        m_server.setResponse(QStringLiteral("/media/clip-cut.webm"), cut);
        Resource* resource = makeVideo(id);
        AppState::shared().open(resource);
        ViewerBridge* bridge = AppState::shared().bridge();
        Screen screen(resource, bridge);
        YouTubeController* c = screen.controller();
        // The missing file fails while loading. The cut one loads normally and fails only when
        // playing reaches the end of its data, so it has to be started.
        if (id == QLatin1String("cutClip00001")) {
            QVERIFY(waitForPlayer(c, bridge));
            bridge->play();
        }
        QTRY_VERIFY_WITH_TIMEOUT(c->failure(), kWebTimeout);
        QCOMPARE(*c->failure(), failure);
        QCOMPARE(screen.viewer->failureLabel()->text(), failure);
        QVERIFY(screen.viewer->tryAgainButton()->isVisible());
        // The symbol is drawn light on the black player area.
        const QImage symbol = screen.viewer->findChild<QLabel*>(QStringLiteral("failureSymbol"))->pixmap().toImage();
        // Pixels that are mostly transparent are left out, because their colour is hardly seen. At
        // least one solid pixel must be brighter than 150 of 255.
        int lightest = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                if (qAlpha(symbol.pixel(x, y)) > 128) lightest = std::max(lightest, qGray(symbol.pixel(x, y)));
        QVERIFY2(lightest > 150, qPrintable(QString::number(lightest)));
        screen.host->grab().save(screenshotPath(QStringLiteral("video-failure-%1.png").arg(id)));

        // The count is taken first so that the refusal can be seen in two ways: the toast says so,
        // and no snip was added.
        const qsizetype snips = resource->snips().size();
        AppState::shared().startSnip();
        QTRY_VERIFY(AppState::shared().toast());
        QCOMPARE(AppState::shared().toast()->text, QStringLiteral("Could not capture snip"));
        QCOMPARE(resource->snips().size(), snips);

        // Hiding saves the position. About 8 of 30 s gives a progress near 0.27, while a place
        // wrongly moved to the end would give 1.
        screen.viewer->hide();
        QVERIFY2(resource->progress() < 0.5, qPrintable(QString::number(resource->progress())));
        QVERIFY(resource->mediaTime() < 15);
    }

    // "Try Again" is offered only where loading again can help.
    void noVideoID_offersNoTryAgain() {
        Resource* bad = makeVideo(QStringLiteral("not a video id"));
        ViewerBridge bridge;
        Screen screen(bad, &bridge);
        // The id is refused during load(), so the failure is there without waiting. Loading again
        // would refuse the same id, so the button stays hidden.
        QVERIFY(screen.controller()->failure());
        QCOMPARE(screen.viewer->failureLabel()->text(), YouTubeController::noVideoFailure);
        QVERIFY(screen.viewer->failureLabel()->isVisible());
        QVERIFY(!screen.viewer->tryAgainButton()->isVisible());
    }
};

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it has to be
// included after the class.
QUILLMERE_TEST_MAIN_ON_OWN_DISPLAY(TestYouTubePlayer)
#include "tst_youtubeplayer.moc"
