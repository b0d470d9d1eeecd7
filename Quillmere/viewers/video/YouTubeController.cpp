/*
 * Shows one video's watch page and keeps page, bridge and resource in step. load() builds the
 * view, injects the player script and hands startLoad() the saved place; the script then posts
 * status messages that handleStatus() turns into observed fields, bridge time and saved progress.
 * Commands travel the other way as JavaScript text run in the world of the player script, and most
 * of their effects are confirmed by a later status. The saved position links the two:
 * saveProgress() copies it from the bridge to the resource, and startLoad() reads it from there,
 * so a save has to come before a new load. After teardown() statuses, load events and commands are
 * ignored.
 */
#include "viewers/video/YouTubeController.h"

#include "app/AppState.h"
#include "model/Anchor.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/URLImport.h"
#include "model/YouTubeService.h"
#include "platform/ScriptMessaging.h"
#include "platform/WebCookies.h"
#include "platform/WebProfile.h"
#include "viewers/StudyWebPage.h"
#include "viewers/StudyWebView.h"
#include "viewers/WebLoadFailure.h"
#include "viewers/video/SignInWatcher.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr char kPlayerScript[] = ":/video/player.js";
constexpr char kFrameScript[] = ":/video/frame-capture.js";
constexpr char kMuteScript[] = ":/video/mute.js";
// Must match the text in player.js character for character, the trailing null included; otherwise
// playerScript() returns nothing and load() reports a failure.
constexpr char kConfigMarker[] = "/*QM_CONFIG*/ null";

QString readResource(const char* path) {
    QFile file(QString::fromLatin1(path));
    // A resource that cannot be opened reads as empty text, which callers take as "no script": the
    // capture falls back to the view's picture and the mute command does nothing.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A number as a command carries it: C locale, the shortest text that reads back; none when not finite.
std::optional<QString> commandNumber(double value) {
    // Infinity or NaN would put a word instead of a number into the script text, so the caller
    // gets none and sends no such number.
    if (!std::isfinite(value)) return std::nullopt;
    return shortestNumberText(value);
}

// A field that is missing or of another type, such as the number 1 or the string "true", reads as
// false.
bool boolField(const QJsonObject& message, const char* key) {
    const QJsonValue value = message.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// Unlike boolField, a missing, non-numeric or non-finite field is told apart from a real value, so
// handleStatus can leave out the step that needs it.
std::optional<double> numberField(const QJsonObject& message, const char* key) {
    const QJsonValue value = message.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

} // namespace

YouTubeController::YouTubeController(QObject* parent) : QObject(parent) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(requestTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_page) return;
        // Stopping comes first, and handleLoading ignores both a stopped and a cancelled load, so
        // the timeout text set here is not replaced by the stop's own report.
        m_page->triggerAction(QWebEnginePage::Stop);
        setIsLoading(false);
        setFailure(WebLoadFailure::timeoutText);
    });
}

YouTubeController::~YouTubeController() {
    // The page can outlive the controller when its view has a parent widget, so the message
    // handlers are taken off it here.
    if (m_page) removeAllScriptMessageHandlers(m_page);
    if (m_webView && !m_webView->parent()) delete m_webView.data();
}

// ---- Pure rules ----

bool YouTubeController::isValidVideoID(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

QUrl YouTubeController::watchURL(const QString& videoID, double mediaTime, double mediaDuration) {
    // Stays -1 when there is no place to resume, and goes to the service in that form.
    qint64 start = -1;
    // Only a time a 64-bit integer holds is converted (a tampered store may hold anything).
    if (std::isfinite(mediaTime) && mediaTime >= 0 && mediaTime < 1e12) {
        const auto whole = qint64(std::trunc(mediaTime));
        const bool knownDuration = std::isfinite(mediaDuration) && mediaDuration > 0;
        // With a duration of 600 and a margin of 5, a saved 594.9 resumes at 594, while 595 starts
        // without a resume time. An unknown duration (zero, negative or not finite) rules nothing
        // out.
        const bool nearEnd = knownDuration && !(mediaTime < mediaDuration - endMarginSeconds);
        // The whole second is compared, not the fraction: 3.9 becomes 3 and does not resume, 4.0
        // does.
        if (whole > resumeFromSeconds && !nearEnd) start = whole;
    }
    return youtubeService().watchURL(videoID, start);
}

bool YouTubeController::isWatchPage(const QUrl& url, const std::optional<QString>& videoID) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    if (!hostMatchesDomain(url.host(), youtubeService().domain)) return false;
    // The path must be exactly "/watch"; other pages of the site fail here even when their address
    // carries the same video id.
    if (url.path() != QLatin1String("/watch")) return false;
    return youtubeVideoID(url) == videoID;
}

bool YouTubeController::allowsNavigation(const QUrl& url, bool isMainFrame,
                                         const std::optional<QString>& videoID) {
    // Embedded frames of the page load freely.
    if (!isMainFrame) return true;
    const QString scheme = url.scheme().toLower();
    // These schemes carry no host, so they have to pass before the host checks below. The empty
    // page that teardown() sets with setHtml arrives as a data URL.
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    const YouTubeService& service = youtubeService();
    if (hostMatchesDomain(host, service.signInDomain)) return true;
    // The consent page is matched as one exact host, not as a domain, and both sides are
    // lowercased for the comparison.
    if (host == service.consentHost.toLower()) return true;
    // A finished sign-in passes through the site's own sign-in page on its way back.
    if (hostMatchesDomain(host, service.domain) && url.path() == service.siteSignInPath) return true;
    return isWatchPage(url, videoID);
}

// A null image counts as blank, so captureFrame moves on to the view's picture. If the small
// scratch image cannot be allocated, the frame counts as not blank and is kept.
bool YouTubeController::isBlankFrame(const QImage& image) {
    if (image.isNull()) return true;
    // Premultiplied pixels make transparency count as dark: a fully transparent pixel has zero in
    // each colour byte, whatever its colour was. That is why the alpha byte needs no check below.
    QImage small(blankFrameSize, blankFrameSize, QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull()) return false;
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, blankFrameSize, blankFrameSize), image);
    }
    for (int y = 0; y < blankFrameSize; ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < blankFrameSize; ++x) {
            const uchar* pixel = row + 4 * x;
            // One pixel above the limit in one channel is enough to make the frame a picture: (12,
            // 12, 12) is still blank, (13, 0, 0) is not.
            if (pixel[0] > blankChannelLimit || pixel[1] > blankChannelLimit || pixel[2] > blankChannelLimit)
                return false;
        }
    }
    return true;
}

// Takes the text after the first comma as Base64 and ignores the prefix before it. A non-string
// answer, a missing comma, one illegal Base64 character or data that does not load as PNG gives
// none.
std::optional<QImage> YouTubeController::imageFromDataURL(const QVariant& answer) {
    if (answer.metaType().id() != QMetaType::QString) return std::nullopt;
    const QString text = answer.toString();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*decoded, "PNG") || image.isNull()) return std::nullopt;
    return image;
}

std::optional<QString> YouTubeController::mediaErrorText(int code, const QString& detail) {
    // The engine says "Format error" and no more for a file it could not fetch (a missing one, say);
    // a file it fetched and cannot read names its demuxer or decoder.
    if (code == 4 && detail.startsWith(QLatin1String("MEDIA_ELEMENT_ERROR"))) return notFetchedFailure;
    // A code without a text gives none, and handleStatus then goes on with the rest of the message
    // as an ordinary status.
    switch (code) {
    case 2: // MEDIA_ERR_NETWORK
        return QStringLiteral("The video stopped loading because of a network error.");
    case 3: // MEDIA_ERR_DECODE
        return QStringLiteral("The video could not be decoded.");
    case 4: // MEDIA_ERR_SRC_NOT_SUPPORTED
        return QStringLiteral("This video’s format can’t be played by Quillmere’s web engine.");
    default: // 1, MEDIA_ERR_ABORTED, is the page's own doing
        return std::nullopt;
    }
}

QString YouTubeController::playerScript(const QString& videoID) {
    if (!isValidVideoID(videoID)) return {};
    QString source = readResource(kPlayerScript);
    if (!source.contains(QLatin1String(kConfigMarker))) return {};
    // The values go in as one JSON object that takes the place of the marker and its null, so the
    // script reads them as data. JSON encoding does the quoting; joining the strings by hand would
    // let a quote in a value end the literal.
    QJsonObject config;
    config.insert(QStringLiteral("videoID"), videoID);
    config.insert(QStringLiteral("watchURL"),
                  youtubeService().watchURL(videoID).toString(QUrl::FullyEncoded));
    config.insert(QStringLiteral("domain"), youtubeService().domain);
    config.insert(QStringLiteral("consentHost"), youtubeService().consentHost);
    config.insert(QStringLiteral("signInPath"), youtubeService().siteSignInPath);
    config.insert(QStringLiteral("resumeFrom"), resumeFromSeconds);
    config.insert(QStringLiteral("endMargin"), endMarginSeconds);
    const QString json = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
    return source.replace(QLatin1String(kConfigMarker), json);
}

// ---- Observed fields ----

void YouTubeController::setIsAd(bool value) {
    if (m_isAd == value) return;
    m_isAd = value;
    Q_EMIT isAdChanged();
}
void YouTubeController::setIsLoading(bool value) {
    if (m_isLoading == value) return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}
// Clears the media flag even when the text stays the same, so a caller reporting a media error has
// to set m_failureFromMedia after this call, not before. Without the flag, a later good status
// leaves the failure standing.
void YouTubeController::setFailure(const std::optional<QString>& value) {
    m_failureFromMedia = false;
    if (m_failure == value) return;
    m_failure = value;
    Q_EMIT failureChanged();
}
void YouTubeController::setCaptions(bool on, bool available) {
    if (m_captionsOn == on && m_captionsAvailable == available) return;
    m_captionsOn = on;
    m_captionsAvailable = available;
    Q_EMIT captionsChanged();
}
void YouTubeController::setIsMuted(bool value) {
    if (m_isMuted == value) return;
    m_isMuted = value;
    Q_EMIT isMutedChanged();
}
void YouTubeController::setLoop(std::optional<double> a, std::optional<double> b) {
    if (m_loopA == a && m_loopB == b) return;
    m_loopA = a;
    m_loopB = b;
    Q_EMIT loopChanged();
}

// ---- Loading ----

void YouTubeController::load(Resource* resource, ViewerBridge* bridge) {
    // Later calls do nothing, even with another resource: a new video needs a new controller.
    if (m_loaded) return;
    m_loaded = true;
    m_resource = resource;
    m_bridge = bridge;
    const auto id = resource ? resource->youtubeID() : std::nullopt;
    const QString script = id ? playerScript(*id) : QString();
    if (!id || script.isEmpty()) {
        // A spinner that never ends would say the video is coming.
        setIsLoading(false);
        setFailure(noVideoFailure);
        return;
    }
    // Set only once the script is known to be usable. After the failure above it stays empty, and
    // that is what makes canReload() false and startLoad() do nothing.
    m_videoID = id;
    webCookies(); // the cookie mirror follows the profile from here on

    m_webView = new StudyWebView();
    // The page's callbacks may run after the controller is gone, because the page belongs to the
    // view and the view may belong to a parent widget. They therefore hold a guarded pointer, and
    // navigation is refused once it is null.
    QPointer<YouTubeController> self(this);
    m_page = new StudyWebPage(
        sharedWebProfile(),
        [self](const QUrl& url, QWebEnginePage::NavigationType, bool isMainFrame) {
            if (!self) return false;
            const bool allowed = allowsNavigation(url, isMainFrame, self->m_videoID);
            // A refusal is only reported for the main frame; refusedNavigation then decides
            // whether the learner has to be brought back.
            if (!allowed && isMainFrame) self->refusedNavigation(url);
            if (allowed && isMainFrame && hostMatchesDomain(url.host(), youtubeService().signInDomain))
                self->watchSignIn();
            return allowed;
        },
        m_webView);
    // With the engine's own error page off, a failed load is shown through the failure text alone.
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The learner's Play is the gesture; until then the page script holds the video paused.
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page->setBackgroundColor(Qt::black);
    QWebEngineScript player;
    player.setName(QStringLiteral("qm-player"));
    player.setSourceCode(script);
    // The same world that command() uses, so commands can reach window.__qm and window.__qmVideo.
    // The page's own scripts run in another world and do not see these names.
    player.setWorldId(QWebEngineScript::ApplicationWorld);
    player.setInjectionPoint(QWebEngineScript::DocumentCreation);
    player.setRunsOnSubFrames(false);
    // The handler and the script are both in place before startLoad(), so the first document
    // already has the player script and somewhere to post its status.
    addScriptMessageHandler(m_page, messageHandlerName, [self](const QJsonValue& body) {
        if (self) self->handleStatus(body, false);
    });
    m_page->scripts().insert(player);
    m_webView->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &YouTubeController::handleLoading);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A normal end of the render process and one after teardown are no failure; other
                // endings stop the timer and show the crash text, and reload() can start again
                // from there.
                if (status == QWebEnginePage::NormalTerminationStatus || m_tornDown) return;
                m_timeout.stop();
                setIsLoading(false);
                setFailure(WebLoadFailure::crashText);
            });

    // Shows the saved place before the page has spoken. It also protects that place:
    // saveProgress() writes the bridge's values back, so an early reload would otherwise store
    // whatever the bridge held before.
    if (m_bridge) {
        m_bridge->setCurrentTime(resource->mediaTime());
        m_bridge->setDuration(resource->mediaDuration());
    }
    installBridgeSlots();
    startLoad();
}

// A consent or sign-in page that sends the learner elsewhere on the site than this video (its home
// page, another video) brings the learner back to this video instead of leaving them there.
void YouTubeController::refusedNavigation(const QUrl& url) {
    if (m_tornDown || !m_page || !hostMatchesDomain(url.host(), youtubeService().domain)) return;
    // The refused navigation has not changed the page's address, so this is still the page the
    // learner is on.
    if (isWatchPage(m_page->url(), m_videoID)) return; // the page's own links: refused silently
    // Keeps a page that redirects again and again from causing a chain of loads: a refusal 400 ms
    // after the last return is dropped, one after 1000 ms is served.
    if (m_lastReturn.isValid() && m_lastReturn.elapsed() < returnSpacingMs) return;
    m_lastReturn.start();
    // This runs inside the page's navigation callback, so the new load waits until that callback
    // has given its answer. The controller may be torn down in between, hence the second check.
    QTimer::singleShot(0, this, [this] {
        if (m_tornDown) return;
        saveProgress(false);
        startLoad();
    });
}

// A sign-in through the site's own link completes by the sheet's rule and counts as the sheet's does.
void YouTubeController::watchSignIn() {
    // A sign-in may pass through several pages of the sign-in domain, each of which calls this;
    // the first watcher stays in charge of them all.
    if (m_signInWatch || m_tornDown || !m_page) return;
    m_signInWatch = new SignInWatcher(m_page, this);
    connect(m_signInWatch, &SignInWatcher::signedIn, this, [this] {
        // The watcher is still emitting its signal here, so it cannot be deleted directly. Once it
        // is gone the QPointer is null, and a later sign-in gets a new watcher.
        m_signInWatch->deleteLater();
        AppState::shared().raiseYouTubeSession();
    });
}

void YouTubeController::startLoad() {
    if (!m_page || !m_videoID || !m_resource) return;
    const QUrl url = watchURL(*m_videoID, m_resource->mediaTime(), m_resource->mediaDuration());
    // Started before the load so that one that never reports its start also times out; the started
    // event sets the full interval running again.
    m_timeout.start();
    m_page->load(QWebEngineHttpRequest(url));
}

bool YouTubeController::canReload() const {
    return m_page && m_videoID && !m_tornDown;
}

void YouTubeController::reload() {
    if (m_tornDown || !m_resource || !m_videoID || !m_page) return;
    setFailure(std::nullopt);
    setIsLoading(true);
    // At the learner's place now, not the one saved up to two seconds ago.
    saveProgress(false);
    startLoad();
}

void YouTubeController::teardown() {
    if (m_tornDown) return;
    // The save comes first, while the bridge still holds the learner's place. The flag follows
    // before the page is blanked, so the load events of the empty page are ignored.
    saveProgress(true);
    m_tornDown = true;
    m_timeout.stop();
    delete m_signInWatch.data();
    if (m_page) {
        removeAllScriptMessageHandlers(m_page);
        m_page->setHtml(QString());
    }
}

void YouTubeController::handleLoading(const QWebEngineLoadingInfo& info) {
    if (m_tornDown) return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_timeout.start();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The timer keeps running after a cancelled load, so a load that took its place is still
        // bounded by the timeout.
        if (WebLoadFailure::isCancelled(info)) return;
        m_timeout.stop();
        setIsLoading(false);
        setFailure(WebLoadFailure::text(info));
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_timeout.stop();
        setIsLoading(false);
        return;
    }
}

// ---- Status messages ----

void YouTubeController::handleStatus(const QJsonValue& body, bool trusted) {
    if (m_tornDown || !body.isObject()) return;
    if (!m_bridge || !m_resource) return;
    // Only the player script on this video's watch page speaks for the player.
    if (!trusted && (!m_page || !isWatchPage(m_page->url(), m_videoID))) return;
    const QJsonObject message = body.toObject();

    // The first word of a new document's player: the learner's speed and loop go to it again.
    if (const auto mark = numberField(message, "doc"); mark && mark != m_documentMark) {
        m_documentMark = mark;
        if (m_rate != 1.0) pushRate();
        if (m_loopA || m_loopB) pushLoop();
    }
    setIsLoading(false);
    setIsAd(boolField(message, "ad"));
    const QJsonValue paused = message.value(QLatin1String("paused"));
    // Reports playing only when the page says outright that it is not paused; a missing or odd
    // value counts as paused.
    m_bridge->setIsPlaying(paused.isBool() && !paused.toBool());
    setCaptions(boolField(message, "cc"), boolField(message, "ccAvailable"));
    setIsMuted(boolField(message, "muted"));

    // The code must be whole, so 2.5 is ignored, and it is clamped before the cast because
    // converting a double outside the range of int is undefined. A code of 1e20 becomes 100, which
    // has no failure text.
    if (const auto code = numberField(message, "error"); code && *code == std::trunc(*code)) {
        const QString detail = message.value(QLatin1String("errorDetail")).toString();
        if (const auto text = mediaErrorText(int(std::clamp(*code, -1.0, 100.0)), detail)) {
            setFailure(*text);
            m_failureFromMedia = true;
            Q_EMIT statusReceived();
            // Returns before the time fields are read: a valid time and duration further down
            // would clear the failure that was just set.
            return;
        }
    }
    // A file that ends before its stated length: the place is where playing stopped, not the end.
    if (const auto cut = numberField(message, "cutAt"); cut && !m_isAd) {
        const double d = m_bridge->duration();
        m_bridge->setCurrentTime(std::clamp(*cut, 0.0, d > 0 ? d : *cut));
        setFailure(cutShortFailure);
        m_failureFromMedia = true;
        Q_EMIT statusReceived();
        return;
    }

    // During an ad the times in the message are left alone, so the ad's position and length do not
    // overwrite the video's place or progress.
    if (!m_isAd) {
        const auto t = numberField(message, "t");
        const auto d = numberField(message, "d");
        if (t && d && *d > 0 && *d <= maxDuration) {
            // The site may have recovered from a media error of its own.
            if (m_failureFromMedia) setFailure(std::nullopt);
            m_bridge->setCurrentTime(std::clamp(*t, 0.0, *d));
            m_bridge->setDuration(*d);
            m_resource->setMediaDuration(*d);
            const QDateTime now = Clock::now();
            // Progress is written at most about every two seconds: after a save, a status 2000 ms
            // later is still skipped and one at 2001 ms saves.
            if (!m_lastSave.isValid() || m_lastSave.msecsTo(now) > saveThrottleMs) saveProgress(false);
        }
    }
    Q_EMIT statusReceived();
}

void YouTubeController::saveProgress(bool force) {
    // Without a positive duration there is no progress to compute; the negated comparison also
    // turns away NaN, and the division below cannot be by zero.
    if (!m_resource || !m_bridge || !(m_bridge->duration() > 0)) return;
    m_lastSave = Clock::now();
    m_resource->setMediaTime(m_bridge->currentTime());
    // At 300 of 600 seconds the progress raised is 0.5.
    m_resource->raiseProgress(m_bridge->currentTime() / m_bridge->duration());
    // The regular saves only change the resource in memory; the forced one at teardown also asks
    // the store to save.
    if (force) {
        if (ModelContext* context = mainContext()) context->save();
    }
}

// ---- Commands ----

void YouTubeController::command(const QString& statements, bool wrapped) {
    if (!m_page || m_tornDown) return;
    // The wrapping function gives the statements the video as v, makes their early return legal
    // and does nothing when the page has no video. The closing void 0 leaves the script without a
    // result to send back.
    const QString script = wrapped ? QStringLiteral("(function(){var v=typeof window.__qmVideo==='function'?"
                                                    "window.__qmVideo():null;if(!v)return;") +
                                         statements + QStringLiteral("})();void 0;")
                                   : statements + QStringLiteral(";void 0;");
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void YouTubeController::seek(double seconds) {
    if (m_isAd) return;
    const auto n = commandNumber(std::max(0.0, seconds));
    if (!n) return;
    // The ad is checked again inside the page, since m_isAd is only as fresh as the last status
    // and an ad may have begun since.
    command(QStringLiteral("if(window.__qmIsAd&&window.__qmIsAd())return;v.currentTime=") + *n +
                QLatin1Char(';'),
            true);
    // Set at once, without waiting for the next status, so a loop point or an anchor taken right
    // after the seek uses the new place.
    if (m_bridge) m_bridge->setCurrentTime(std::max(0.0, seconds));
}

void YouTubeController::skip(double seconds) {
    const auto n = commandNumber(seconds);
    if (!n) return;
    // The sum is made in the page from the video's own time, which is newer than the bridge's. The
    // inner parentheses keep a negative step valid: -10 at second 4 gives Math.max(0,4+(-10)),
    // which is 0.
    command(QStringLiteral("if(window.__qmIsAd&&window.__qmIsAd())return;"
                           "v.currentTime=Math.max(0,v.currentTime+(") +
                *n + QStringLiteral("));"),
            true);
}

void YouTubeController::setPlaying(bool playing) {
    if (playing)
        command(QStringLiteral("if(window.__qm)window.__qm.hold=false;"
                               "var p=v.play();if(p&&p.catch)p.catch(function(){});"),
                true);
    else
        command(QStringLiteral("v.pause();"), true);
    // Shows the new state at once; the next status replaces it with what the page really does, for
    // instance when it refused to play.
    if (m_bridge) m_bridge->setIsPlaying(playing);
}

void YouTubeController::togglePlay() {
    setPlaying(m_bridge ? !m_bridge->isPlaying() : true);
}

void YouTubeController::setRate(double rate) {
    if (!std::isfinite(rate)) return;
    rate = std::clamp(rate, minRate, maxRate);
    if (m_rate != rate) {
        m_rate = rate;
        Q_EMIT rateChanged();
    }
    // Sent even when the rate is unchanged, while the signal is only for a change. If the page has
    // no player yet the command does nothing, and the first status of its document sends the rate
    // again.
    pushRate();
}

void YouTubeController::pushRate() {
    if (const auto n = commandNumber(m_rate))
        command(QStringLiteral("if(window.__qm)window.__qm.rate=") + *n, false);
}

void YouTubeController::pushLoop() {
    // An open point is written as null, which clears it in the page: a start of 12.5 without an
    // end sends a=12.5 and b=null.
    const auto text = [](const std::optional<double>& point) {
        const auto n = point ? commandNumber(*point) : std::nullopt;
        return n ? *n : QStringLiteral("null");
    };
    command(QStringLiteral("if(window.__qm){window.__qm.a=") + text(m_loopA) +
                QStringLiteral(";window.__qm.b=") + text(m_loopB) + QStringLiteral(";}"),
            false);
}

void YouTubeController::setLoopStart() {
    std::optional<double> a;
    if (m_bridge) a = m_bridge->currentTime();
    std::optional<double> b = m_loopB;
    // A start at or behind the end drops the end. In a loop from 10 to 20, a new start at 25
    // leaves a loop that begins at 25 and has no end yet.
    if (a && b && *a >= *b) b.reset();
    setLoop(a, b);
    pushLoop();
}

void YouTubeController::setLoopEnd() {
    if (!m_loopA || !m_bridge) return;
    const double now = m_bridge->currentTime();
    // The end must lie more than half a second after the start: with a start at 10, 10.5 is
    // refused and 10.75 accepted. A refused end leaves the existing loop as it was.
    if (!(now > *m_loopA + minimumLoopLength)) return;
    setLoop(m_loopA, now);
    pushLoop();
    // The playhead stands at the new end, so the first round begins by going back to the start.
    seek(*m_loopA);
}

void YouTubeController::clearLoop() {
    setLoop(std::nullopt, std::nullopt);
    pushLoop();
}

void YouTubeController::toggleCaptions() {
    // Presses the page's own button, which can be reached from here because the worlds share the
    // DOM. No field is changed; the new state arrives with the next status.
    command(QStringLiteral("(function(){var b=document.querySelector('.ytp-subtitles-button');"
                           "if(b)b.click();})()"),
            false);
}

void YouTubeController::toggleMute() {
    if (!m_page || m_tornDown) return;
    // The player's own mute functions live in the page's world; the script takes no data.
    static const QString script = readResource(kMuteScript);
    if (!script.isEmpty()) m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}

// ---- Frame capture ----

void YouTubeController::captureFrame(ViewerBridge::ImageCompletion completion) {
    if (!completion) return;
    // Shared by every road to the answer; the first to arrive takes it.
    auto once = std::make_shared<ViewerBridge::ImageCompletion>(std::move(completion));
    if (m_failure) {
        // Answers from the event loop, not inside this call. The once check is repeated in each
        // path because an emptied completion must not be called.
        QTimer::singleShot(0, this, [once] {
            if (*once) std::exchange(*once, {})(std::nullopt);
        });
        return;
    }
    static const QString script = readResource(kFrameScript);
    if (!m_page || script.isEmpty() || m_tornDown) {
        fallBackToViewPicture(once);
        return;
    }
    QPointer<YouTubeController> self(this);
    auto giveUp = [once] {
        if (*once) std::exchange(*once, {})(std::nullopt);
    };
    // The page may never answer (it goes away, or hangs): the view's picture stands in.
    QTimer::singleShot(m_frameAnswerTimeoutMs, this, [self, once] {
        if (self) self->fallBackToViewPicture(once);
    });
    connect(m_page, &QObject::destroyed, this, giveUp);
    // Covers the controller going first, as the line above covers the page going first; both end
    // the wait with none. If an answer was already given, the completion is empty and these do
    // nothing.
    connect(this, &QObject::destroyed, m_page, giveUp);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, once](const QVariant& answer) {
        // The timeout may already have answered with the view's picture; a page answer that comes
        // after it is dropped.
        if (!*once) return;
        if (const auto image = imageFromDataURL(answer); image && !isBlankFrame(*image)) {
            std::exchange(*once, {})(*image);
            return;
        }
        if (self)
            self->fallBackToViewPicture(once);
        else
            std::exchange(*once, {})(std::nullopt);
    });
}

void YouTubeController::fallBackToViewPicture(const std::shared_ptr<ViewerBridge::ImageCompletion>& once) {
    if (!*once) return;
    // Emptied before it is called, so a completion that leads back here cannot run a second time.
    auto done = std::exchange(*once, {});
    if (!m_webView) {
        done(std::nullopt);
        return;
    }
    // This is the widget as it is drawn, with the page around the video, and not the bare video
    // frame.
    const QImage picture = m_webView->grab().toImage();
    if (picture.isNull())
        done(std::nullopt);
    else
        done(picture);
}

// ---- Bridge ----

void YouTubeController::installBridgeSlots() {
    if (!m_bridge) return;
    QPointer<YouTubeController> self(this);
    // The slots are stored in the bridge and may be called after the controller is gone, so they
    // hold guarded pointers. The anchor needs only the bridge and keeps working without the
    // controller.
    QPointer<ViewerBridge> bridge(m_bridge);
    m_bridge->currentAnchor = [bridge]() -> std::optional<Anchor> {
        if (!bridge) return std::nullopt;
        const double t = bridge->currentTime();
        // Anchors fall on whole seconds: 83.7 gives 83, and a negative or non-finite time gives 0.
        return Anchor::time(std::isfinite(t) ? std::floor(std::max(0.0, t)) : 0);
    };
    m_bridge->jump = [self](const Anchor& anchor) {
        // Anchors of another kind do not name a time in the video and are ignored.
        if (self && anchor.kind() == Anchor::Kind::time) self->seek(anchor.value());
    };
    m_bridge->pause = [self] {
        if (self) self->setPlaying(false);
    };
    m_bridge->play = [self] {
        if (self) self->setPlaying(true);
    };
    // Whoever asked for a frame is waiting for an answer, so the completion gets none when the
    // controller no longer exists.
    m_bridge->captureFrame = [self](ViewerBridge::ImageCompletion done) {
        if (self)
            self->captureFrame(std::move(done));
        else if (done)
            done(std::nullopt);
    };
}
