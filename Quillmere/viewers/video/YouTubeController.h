#pragma once

#include "app/ViewerBridge.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class Resource;
class SignInWatcher;
class StudyWebPage;
class StudyWebView;

// The engine of the video viewer: for one video resource it owns a web view that shows the video
// site's watch page, injects the player page script, turns its status messages into observed state,
// the bridge's time and duration and the resource's saved position and progress, sends the page its
// commands, captures the current frame, and keeps the view on this one video. Main thread only.
class YouTubeController : public QObject {
    Q_OBJECT
public:
    static constexpr int requestTimeoutMs = 60000;
    static constexpr int saveThrottleMs = 2000;
    static constexpr int resumeFromSeconds = 3; // a saved position above this resumes
    static constexpr int endMarginSeconds = 5;  // ...unless it lies this close to the end
    static constexpr double minimumLoopLength = 0.5;
    static constexpr int blankFrameSize = 16;
    static constexpr int blankChannelLimit = 12;
    // How long a frame capture waits for the page before it takes the view's picture instead.
    static constexpr int frameAnswerTimeoutMs = 3000;
    // Longest video the status messages are believed about (a week).
    static constexpr double maxDuration = 7 * 24 * 3600.0;
    static constexpr double minRate = 0.0625;
    static constexpr double maxRate = 16;
    // The least time between two returns to the watch page from a consent or sign-in page.
    static constexpr int returnSpacingMs = 1000;
    static inline const QString messageHandlerName = QStringLiteral("qm");
    static inline const QString noVideoFailure = QStringLiteral("This resource has no valid video id.");
    static inline const QString notFetchedFailure =
        QStringLiteral("The video file could not be loaded from the site (it may be missing).");
    static inline const QString cutShortFailure =
        QStringLiteral("The video file ends before its stated length; it may be incomplete.");

    explicit YouTubeController(QObject* parent = nullptr);
    ~YouTubeController() override;

    // Builds the web view, loads the watch page and installs the bridge slots; once per controller.
    void load(Resource* resource, ViewerBridge* bridge);
    // Clears the failure and loads the watch page again (at the saved position).
    void reload();
    // reload() has a watch page to load.
    bool canReload() const;
    // Forced progress save, no more status messages, the page blanked.
    void teardown();

    void seek(double seconds);
    void skip(double seconds);
    void setPlaying(bool playing);
    void togglePlay();
    void setRate(double rate);
    void setLoopStart();
    void setLoopEnd();
    void clearLoop();
    // The page's captions button and the player's mute.
    void toggleCaptions();
    void toggleMute();
    // The current frame: the page's canvas frame, else (missing or blank) a picture of the view; none
    // while the video has failed (the view shows no frame of it). The completion runs exactly once,
    // on the main thread, with none when neither can be had.
    void captureFrame(ViewerBridge::ImageCompletion completion);
    // Writes the position and progress into the resource; forced, also saves the store.
    void saveProgress(bool force);

    StudyWebView* webView() const { return m_webView; }
    Resource* resource() const { return m_resource; }
    double rate() const { return m_rate; }
    std::optional<double> loopA() const { return m_loopA; }
    std::optional<double> loopB() const { return m_loopB; }
    bool isAd() const { return m_isAd; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> failure() const { return m_failure; }
    bool captionsOn() const { return m_captionsOn; }
    bool captionsAvailable() const { return m_captionsAvailable; }
    bool isMuted() const { return m_isMuted; }

    // The watch page for the resource, resuming at its saved position.
    static QUrl watchURL(const QString& videoID, double mediaTime, double mediaDuration);
    // A video id the controller accepts: letters, digits, "-" and "_".
    static bool isValidVideoID(const QString& id);
    // The navigation policy of the player's page.
    static bool allowsNavigation(const QUrl& url, bool isMainFrame, const std::optional<QString>& videoID);
    // The URL is this video's watch page on the video site.
    static bool isWatchPage(const QUrl& url, const std::optional<QString>& videoID);
    // Every colour byte of the 16 x 16 reduction is at most the channel limit.
    static bool isBlankFrame(const QImage& image);
    // The image of a PNG data URL answered by the page; none for anything else.
    static std::optional<QImage> imageFromDataURL(const QVariant& answer);
    // The failure text for a media error code of the page's video and the engine's message with it;
    // none for codes that are no failure.
    static std::optional<QString> mediaErrorText(int code, const QString& detail = {});
    // The player page script for a video id (JSON-encoded into it); empty for an invalid id.
    static QString playerScript(const QString& videoID);

    // A status message as the page posts it (tests drive the controller with it).
    void handleStatusForTesting(const QJsonValue& body) { handleStatus(body, true); }
    void setRequestTimeoutForTesting(int ms) { m_timeout.setInterval(ms); }
    void setFrameAnswerTimeoutForTesting(int ms) { m_frameAnswerTimeoutMs = ms; }

Q_SIGNALS:
    void rateChanged();
    void loopChanged();
    void isAdChanged();
    void isLoadingChanged();
    void failureChanged();
    void captionsChanged();
    void isMutedChanged();
    // A status message was taken in (tests wait for it).
    void statusReceived();

private:
    void handleLoading(const QWebEngineLoadingInfo& info);
    void handleStatus(const QJsonValue& body, bool trusted);
    void startLoad();
    void refusedNavigation(const QUrl& url);
    void watchSignIn();
    void pushRate();
    void pushLoop();
    void command(const QString& statements, bool wrapped);
    void installBridgeSlots();
    void fallBackToViewPicture(const std::shared_ptr<ViewerBridge::ImageCompletion>& completion);

    void setIsAd(bool value);
    void setIsLoading(bool value);
    void setFailure(const std::optional<QString>& value);
    void setCaptions(bool on, bool available);
    void setIsMuted(bool value);
    void setLoop(std::optional<double> a, std::optional<double> b);

    QPointer<StudyWebView> m_webView;
    QPointer<StudyWebPage> m_page;
    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    QPointer<SignInWatcher> m_signInWatch; // while a sign-in through the page is under way
    std::optional<QString> m_videoID;
    bool m_loaded = false;
    bool m_tornDown = false;
    std::optional<double> m_documentMark; // the page document whose player has the speed and loop
    QDateTime m_lastSave;                 // invalid: never
    double m_rate = 1.0;
    std::optional<double> m_loopA;
    std::optional<double> m_loopB;
    bool m_isAd = false;
    bool m_isLoading = true;
    std::optional<QString> m_failure;
    bool m_failureFromMedia = false;
    bool m_captionsOn = false;
    bool m_captionsAvailable = false;
    bool m_isMuted = false;
    QTimer m_timeout;
    QElapsedTimer m_lastReturn;
    int m_frameAnswerTimeoutMs = frameAnswerTimeoutMs;
};
