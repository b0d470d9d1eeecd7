#pragma once

#include "model/Enums.h"
#include "viewers/web/WebNavigationPolicy.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEnginePage>

#include <functional>
#include <optional>

class Highlight;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class Resource;
class StudyWebPage;
class StudyWebView;
class ViewerBridge;
struct Article;

// Drives the viewer of one web resource: loads its page into one web view, turns it into the reader page
// or shows it as it is, answers the viewer bridge, keeps the reading position and progress on the
// resource, writes and redraws highlights, and holds the page to WebNavigationPolicy.
// Main thread only.
class WebController : public QObject {
    Q_OBJECT
public:
    // What the viewer shows: the navigation policy decides by it.
    using Stage = WebNavigationPolicy::Stage;

    static constexpr int requestTimeoutMs = 60000;
    static constexpr int extractionDelayMs = 350;
    static constexpr int secondRestoreDelayMs = 800;
    // How long a timed-out load waits for the page to say which document it shows.
    static constexpr int timeoutAnswerMs = 1000;
    // How much earlier than reported a navigation started by the page itself may have begun.
    static constexpr int navigationStartSlackMs = 1000;
    // How long after a click or key press in the page a link to another application counts as the
    // learner's own.
    static constexpr int userGestureWindowMs = 1000;
    // The largest reader page shell the engine accepts (a data URL of at most 2 MiB).
    static constexpr qsizetype maxReaderPageURLLength = 2 * 1024 * 1024;
    static inline const QString messageHandlerName = QStringLiteral("qmweb");
    static inline const QString noURLFailure = QStringLiteral("This resource has no valid URL.");
    static inline const QString linkRefused = QStringLiteral("This link can’t be opened");

    explicit WebController(QObject* parent = nullptr);
    ~WebController() override;

    // Acts on the first call only: makes the web view, installs the bridge slots and loads.
    void attach(Resource* resource, ViewerBridge* bridge);
    // Loads the resource's page anew (Try Again, a new Reader/Original choice).
    void load();
    // Reload: load() with the page asked of the server again, never taken from the engine's cache, so the
    // reader is made from the page as it is now.
    void reload();
    // The Reader/Original choice; a new value is stored on the resource and reloads.
    void setReaderMode(bool readerMode);
    // The screen leaves: page messages stop reaching the controller and loading stops.
    void detach();

    StudyWebView* webView() const { return m_webView; }
    Resource* resource() const { return m_resource; }
    Stage stage() const { return m_stage; }
    bool isLoading() const { return m_isLoading; }
    bool contentVisible() const { return m_contentVisible; }
    bool readerMode() const { return m_readerMode; }
    std::optional<QString> failure() const { return m_failure; }
    // captureRegion rectangles are in this widget's coordinates (the web view when unset).
    void setCaptureArea(QWidget* area) { m_captureArea = area; }

    // The link leads to a fragment of the resource's own page.
    bool isSamePage(const QUrl& url) const;
    // The class name of a highlight category in the page.
    static QString className(const QString& categoryRaw);

    // Where the load of the web view's current document stands.
    enum class Step {
        idle,          // nothing asked for yet, or the screen has left
        requested,     // the controller asked the engine for a document, whose start is not reported yet
        loading,       // the main frame loads a document: the one asked for, or one the page went to itself
        arrived,       // the document has finished (in fetchingForReader: the extraction is due or running)
        arrivedInPart, // at the timeout the document had arrived in part: stopped, then shown or extracted
        notAWebPage,   // the address answered with a file the engine does not show as a page: failure is set
        failed,        // the load failed or timed out, or the page's process died: failure is set
    };
    // What the web view's current document is.
    enum class Document {
        article,    // the resource's page as load() asked for it, wherever its redirects ended
        readerPage, // the reader page made from the article
        elsewhere,  // a page reached from the article: a link, a new-window request, the page's script
    };
    Step step() const { return m_load.step; }
    Document document() const { return m_load.document; }
    // The main frame shows the article itself (the resource's page, or where its first load ended).
    bool showsArticle() const {
        return (m_load.step == Step::arrived || m_load.step == Step::arrivedInPart) &&
               m_load.document != Document::elsewhere;
    }

    void setRequestTimeoutForTesting(int ms) { m_timeout.setInterval(ms); }
    void setExtractionDelayForTesting(int ms) { m_extractionDelayMs = ms; }
    void setSecondRestoreDelayForTesting(int ms) { m_secondRestoreDelayMs = ms; }
    // A restore of the reading position is still due (the second one, after the page has settled).
    bool restorePending() const { return m_pendingRestores > 0; }
    // Treat every page-initiated hand-over as the learner's own (tests that cannot click).
    void setAssumeUserGestureForTesting(bool on) { m_assumeGesture = on; }

Q_SIGNALS:
    void isLoadingChanged();
    void contentVisibleChanged();
    void readerModeChanged();
    void failureChanged();
    void stageChanged();

private:
    // What a delayed step or a script answer was made for: the load's generation and the document.
    struct Ticket {
        quint64 generation = 0;
        quint64 document = 0;
    };
    Ticket ticket() const { return {m_load.generation, m_load.documentNumber}; }
    bool isCurrent(const Ticket& t) const {
        return t.generation == m_load.generation && t.document == m_load.documentNumber;
    }

    // The transitions of the load state (and of the published fields that follow it).
    void loadResource(bool bypassCache);
    void startLoad(const QUrl& url, bool bypassCache);
    void requestDocument(Document document);
    void documentStarted(const QUrl& url);
    void documentArrived(const QUrl& url, Step arrival = Step::arrived);
    void documentIsAFile(const QString& mimeType);
    void documentShowsAFile(const QString& mimeType);
    void pageNavigationFailed(const QUrl& url, const QString& failure);
    void documentFailed(const QString& failure);
    void articleExtracted(const Article& article);
    void readerUnavailable();
    void pageProcessDied();
    void stopLoading();

    bool acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void handleNewWindow(QWebEngineNewWindowRequest& request);
    void handleLoading(const QWebEngineLoadingInfo& info);
    void handleTimeout();
    void handleDownload(QWebEngineDownloadRequest* download);
    void checkDocumentType();
    void apply(WebNavigationPolicy::Decision decision, const QUrl& url);
    void runReader(quint64 generation);
    void handleReaderResult(quint64 generation, const QVariant& value);
    void removeFillScript();
    void adoptTitle(const QString& candidate);
    void restoreScroll();
    void reapplyHighlights();
    void handleMessage(const QJsonValue& body);
    void storeHighlight(const QVariant& value, const QUuid& id, HighlightCategory category,
                        QPointer<Resource> resource);
    void evaluate(const QString& script, std::function<void(const QVariant&)> done = {});
    void installBridgeSlots();
    bool hadRecentUserGesture() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void setStage(Stage stage);
    void setIsLoading(bool value);
    void setContentVisible(bool value);
    void setPublishedReaderMode(bool value);
    void setFailure(const std::optional<QString>& value);

    QPointer<StudyWebView> m_webView;
    QPointer<StudyWebPage> m_page;
    QPointer<Resource> m_resource;
    QPointer<ViewerBridge> m_bridge;
    QPointer<QWidget> m_captureArea;
    bool m_attached = false;
    Stage m_stage = Stage::original;
    bool m_isLoading = true;
    bool m_contentVisible = false;
    bool m_readerMode = true;
    std::optional<QString> m_failure;

    // The load state, changed only by the transitions above.
    struct LoadState {
        // A new load(), the page's process dying or the screen leaving starts a new generation: delayed
        // steps and script answers of an older one are dropped.
        quint64 generation = 0;
        // Counts the main frame's documents: a delayed restore and a timeout are for one document only.
        quint64 documentNumber = 0;
        Step step = Step::idle;
        Document document = Document::article;
        // What the view shows while another document loads: the last one that arrived.
        Document shown = Document::article;
        // The reader page's own navigation has not been let through yet (it is let through once).
        bool readerPageAllowed = false;
        // Wall clock of the document's start, to recognise the document at a timeout.
        qint64 startedAtMs = 0;
        // The document was started by the page itself (a refresh, a script), not by the learner or load().
        bool byPage = false;
        // The number of the document whose type has been found to be a web page.
        quint64 pageTypeKnownFor = 0;
        // Where the last document that arrived is.
        QUrl shownURL;
        // The last main-frame navigation the policy cancelled (without its fragment): the engine may
        // still report its start, and then its cancellation.
        QString refused;
        // Addresses (without fragments) that are the article: the resource's and where its load ended.
        QSet<QString> articleURLs;
    };
    LoadState m_load;
    // Whether the main-frame navigation the engine accepted last was the page's own doing.
    bool m_nextByPage = false;
    // Addresses (without fragments) the page went to by itself and which failed; it is not let go there
    // by itself again.
    QSet<QString> m_failedByPage;
    QTimer m_timeout;
    int m_extractionDelayMs = extractionDelayMs;
    int m_secondRestoreDelayMs = secondRestoreDelayMs;
    int m_pendingRestores = 0;
    QElapsedTimer m_lastGesture;
    bool m_assumeGesture = false;
};
