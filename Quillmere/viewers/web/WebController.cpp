#include "viewers/web/WebController.h"

#include "app/AppState.h"
#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/Text.h"
#include "model/URLImport.h"
#include "platform/ScriptMessaging.h"
#include "platform/WebProfile.h"
#include "viewers/StudyWebPage.h"
#include "viewers/StudyWebView.h"
#include "viewers/WebLoadFailure.h"
#include "viewers/web/WebNavigationPolicy.h"
#include "viewers/web/WebPageScripts.h"

#include <QDateTime>
#include <QEvent>
#include <QJsonObject>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cmath>
#include <memory>

using namespace WebNavigationPolicy;

namespace {

constexpr char kFillScriptName[] = "qm-reader-fill";

} // namespace

WebController::WebController(QObject* parent) : QObject(parent) {
    // requestDocument and documentStarted both restart this timer, so the interval runs from the
    // latest start and not from the beginning of the whole load.
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(requestTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &WebController::handleTimeout);
}

// A view that a host has placed in a widget belongs to that widget; the controller deletes it just
// while it has no parent. The page goes with the view.
WebController::~WebController() {
    if (m_page) removeAllScriptMessageHandlers(m_page);
    if (m_webView && !m_webView->parent()) delete m_webView.data();
}

bool WebController::isSamePage(const QUrl& url) const {
    return m_resource && WebNavigationPolicy::isSamePage(url, m_resource->sourceURL());
}

// Stored highlights and new ones both take their class from here, so a mark looks the same after a
// reload. keyIdea leaves the switch and gets the final value.
QString WebController::className(const QString& categoryRaw) {
    switch (fromRawOrDefault<HighlightCategory>(categoryRaw)) {
    case HighlightCategory::confusing:
        return QStringLiteral("qm-confusing");
    case HighlightCategory::example:
        return QStringLiteral("qm-example");
    case HighlightCategory::keyIdea:
        break;
    }
    return QStringLiteral("qm-key");
}

// ---- Published fields ----

void WebController::setStage(Stage stage) {
    // This setter and the four after it store the value before they emit, so a slot that reads the
    // field sees the new state. Setting an equal value emits nothing.
    if (m_stage == stage) return;
    m_stage = stage;
    Q_EMIT stageChanged();
}
void WebController::setIsLoading(bool value) {
    if (m_isLoading == value) return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}
void WebController::setContentVisible(bool value) {
    if (m_contentVisible == value) return;
    m_contentVisible = value;
    Q_EMIT contentVisibleChanged();
}
void WebController::setPublishedReaderMode(bool value) {
    if (m_readerMode == value) return;
    m_readerMode = value;
    Q_EMIT readerModeChanged();
}
void WebController::setFailure(const std::optional<QString>& value) {
    if (m_failure == value) return;
    m_failure = value;
    Q_EMIT failureChanged();
}

// ---- Attaching and loading ----

void WebController::attach(Resource* resource, ViewerBridge* bridge) {
    if (m_attached) return;
    m_attached = true;
    m_resource = resource;
    m_bridge = bridge;
    setPublishedReaderMode(resource ? resource->readerMode() : true);

    m_webView = new StudyWebView();
    QPointer<WebController> self(this);
    m_page = new StudyWebPage(
        sharedWebProfile(),
        [self](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            return self && self->acceptNavigation(url, type, isMainFrame);
        },
        m_webView);
    QWebEngineScript script;
    script.setName(QStringLiteral("qm-page"));
    script.setSourceCode(pageScript());
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
    addScriptMessageHandler(m_page, messageHandlerName, [self](const QJsonValue& body) {
        if (self) self->handleMessage(body);
    });
    // A page's own script opens no window; a link the learner clicks still asks for one.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_webView->setPage(m_page);
    m_webView->installEventFilter(this);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebController::handleLoading);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &WebController::handleNewWindow);
    connect(m_page, &QWebEnginePage::loadProgress, this, &WebController::checkDocumentType);
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                if (download && m_page && download->page() == m_page) handleDownload(download);
            });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus) pageProcessDied();
            });

    installBridgeSlots();
    load();
}

// Ends messages and the current load but keeps the view and the page. The attached flag stays set,
// so attach does nothing on this controller afterwards.
void WebController::detach() {
    if (!m_page) return;
    removeAllScriptMessageHandlers(m_page);
    stopLoading();
}

void WebController::load() {
    loadResource(false);
}

void WebController::reload() {
    loadResource(true);
}

void WebController::loadResource(bool bypassCache) {
    const auto url = m_resource ? m_resource->sourceURL() : std::nullopt;
    if (!m_resource || !url) {
        setFailure(noURLFailure);
        return;
    }
    startLoad(*url, bypassCache);
}

void WebController::setReaderMode(bool readerMode) {
    if (readerMode == m_readerMode) return;
    // The mode must be set before load, because startLoad picks the stage from it. The learner's
    // choice is also written to the resource, which readerUnavailable does not do.
    setPublishedReaderMode(readerMode);
    if (m_resource) m_resource->setReaderMode(readerMode);
    load();
}

// ---- Load state ----
//
// A load, step by step (Step in the header says where the current document stands):
//   load() -> startLoad: a new generation; the article is requested (requested), in the stage the
//     Reader/Original choice gives.
//   The engine reports its start (documentStarted: loading) and its finish (documentArrived: arrived),
//     or a failure (documentFailed: failed). A document the page goes to by itself starts as loading.
//   fetchingForReader: the arrived article is extracted after a short delay; an article makes the
//     reader page (articleExtracted: stage reader, the reader page requested), no article shows the page
//     itself (readerUnavailable: stage original).
//   The timeout (handleTimeout) concludes a load that is still under way: arrived, or failed.
//   The page's process dying (pageProcessDied) and the screen leaving (stopLoading) end the generation.

void WebController::startLoad(const QUrl& url, bool bypassCache) {
    ++m_load.generation;
    removeFillScript();
    setFailure(std::nullopt);
    setIsLoading(true);
    if (m_bridge) {
        m_bridge->setSelectedText(QString());
        m_bridge->setCanHighlight(false);
    }
    setStage(m_readerMode ? Stage::fetchingForReader : Stage::original);
    setContentVisible(!m_readerMode);
    m_load.articleURLs = {withoutFragment(url)};
    if (!m_page) return;
    requestDocument(Document::article);
    QWebEngineHttpRequest request(url);
    // The engine's cache answers a request that says no-cache from the server, never from itself.
    if (bypassCache) {
        request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
        request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    }
    m_page->load(request);
}

void WebController::requestDocument(Document document) {
    ++m_load.documentNumber;
    m_load.step = Step::requested;
    m_load.document = document;
    m_load.readerPageAllowed = document == Document::readerPage;
    m_load.byPage = false;
    // Compared with the engine's own clock (a document's time origin), so the system clock, not Clock.
    m_load.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    m_timeout.start();
}

void WebController::documentStarted(const QUrl& url) {
    if (m_load.step != Step::requested) {
        // A navigation the page started itself: a new document, which began a little before the engine
        // reported it. (The engine reports a start only when it was not loading already.) Until the
        // article has arrived its redirects are the article; later, only its own addresses are.
        const bool articleUnderWay = m_load.document == Document::article && m_load.step != Step::arrived;
        ++m_load.documentNumber;
        m_load.startedAtMs = QDateTime::currentMSecsSinceEpoch() - navigationStartSlackMs;
        m_load.byPage = m_nextByPage;
        if (!articleUnderWay && m_stage == Stage::original)
            m_load.document =
                m_load.articleURLs.contains(withoutFragment(url)) ? Document::article : Document::elsewhere;
    }
    m_load.step = Step::loading;
    m_timeout.start();
}

void WebController::documentArrived(const QUrl& url, Step arrival) {
    // One arrival per document: a stopped load may report again what a timeout already concluded.
    if (m_load.step != Step::requested && m_load.step != Step::loading) return;
    m_timeout.stop();
    m_load.step = arrival;
    m_load.shownURL = url;
    if (m_load.document == Document::article) m_load.articleURLs.insert(withoutFragment(url));
    // Asked before anything else is evaluated, so a file shown as it is stops the steps that follow.
    checkDocumentType();
    switch (m_stage) {
    case Stage::fetchingForReader: {
        m_load.document = m_load.shown = Document::article;
        const quint64 generation = m_load.generation;
        QPointer<WebController> self(this);
        QTimer::singleShot(m_extractionDelayMs, this, [self, generation] {
            if (self) self->runReader(generation);
        });
        return;
    }
    case Stage::reader:
        removeFillScript();
        m_load.document = m_load.shown = Document::readerPage;
        reapplyHighlights();
        restoreScroll();
        if (m_bridge) m_bridge->setCanHighlight(true);
        setContentVisible(true);
        setIsLoading(false);
        return;
    case Stage::original:
        m_load.document =
            m_load.articleURLs.contains(withoutFragment(url)) ? Document::article : Document::elsewhere;
        m_load.shown = m_load.document;
        // A document stopped before it was ready never had the page script injected.
        if (arrival == Step::arrivedInPart) evaluate(pageScript());
        if (showsArticle()) {
            const Ticket shown = ticket();
            QPointer<WebController> self(this);
            evaluate(QStringLiteral("document.title"), [self, shown](const QVariant& title) {
                if (self && self->isCurrent(shown) && self->showsArticle() &&
                    title.metaType().id() == QMetaType::QString)
                    self->adoptTitle(title.toString());
            });
            restoreScroll();
        }
        setIsLoading(false);
        return;
    }
}

// With the step at failed, documentArrived ignores a late success until a new document is
// requested or starts.
void WebController::documentFailed(const QString& failure) {
    m_timeout.stop();
    m_load.step = Step::failed;
    removeFillScript();
    setIsLoading(false);
    setFailure(failure);
}

void WebController::documentIsAFile(const QString& mimeType) {
    const bool underWay = m_load.step == Step::requested || m_load.step == Step::loading;
    if (underWay && m_load.document == Document::article) {
        // The resource's own address: said at once, in either mode.
        m_timeout.stop();
        m_load.step = Step::notAWebPage;
        removeFillScript();
        setIsLoading(false);
        setFailure(WebLoadFailure::notAWebPageText(mimeType));
        return;
    }
    if (underWay) {
        // A link from the article: the engine keeps showing the document it left.
        m_timeout.stop();
        m_load.step = Step::arrived;
        m_load.document = m_load.shown;
    }
    if (hadRecentUserGesture())
        AppState::shared().showToast(linkRefused, QStringLiteral("exclamationmark.triangle.fill"));
}

void WebController::documentShowsAFile(const QString& mimeType) {
    if (m_load.document == Document::elsewhere) {
        // A file reached from the article is left as the engine shows it; it may never finish loading.
        if ((m_load.step == Step::requested || m_load.step == Step::loading) && m_page)
            documentArrived(m_page->url());
        return;
    }
    // The resource's own address: said as for a file the engine would save, in either mode. Steps still
    // due for the document are dropped, and a video or sound stops.
    ++m_load.generation;
    m_timeout.stop();
    m_load.step = Step::notAWebPage;
    removeFillScript();
    if (m_page) m_page->triggerAction(QWebEnginePage::Stop);
    evaluate(QStringLiteral("document.querySelectorAll('video, audio').forEach(function (m) { m.pause(); "
                            "m.removeAttribute('src');"
                            " m.load(); });"));
    setIsLoading(false);
    setFailure(WebLoadFailure::notAWebPageText(mimeType));
}

void WebController::pageNavigationFailed(const QUrl& url, const QString& failure) {
    // Not the article's failure: the page is not let go there by itself again, and what was shown
    // before comes back.
    m_failedByPage.insert(withoutFragment(url));
    const Document shown = m_load.shown;
    const QUrl back = m_load.shownURL.isValid() ? m_load.shownURL
                      : m_resource              ? m_resource->sourceURL().value_or(QUrl())
                                                : QUrl();
    if (!m_page || back.isEmpty()) {
        documentFailed(failure);
        return;
    }
    requestDocument(shown);
    m_page->load(QWebEngineHttpRequest(back));
}

void WebController::articleExtracted(const Article& article) {
    adoptTitle(article.title);
    // The stage changes before the reader page is loaded, because documentArrived uses it to tell
    // the reader page from the fetched article.
    setStage(Stage::reader);
    // Given to setHtml as the base, so relative links and images in the extracted content resolve
    // against the article's own address.
    const auto base = m_resource ? m_resource->sourceURL() : std::nullopt;
    QWebEngineScript fill;
    fill.setName(QString::fromLatin1(kFillScriptName));
    fill.setSourceCode(readerFillScript(article.content));
    fill.setWorldId(QWebEngineScript::ApplicationWorld);
    fill.setInjectionPoint(QWebEngineScript::DocumentReady);
    fill.setRunsOnSubFrames(false);
    // The old script is removed and the new one inserted before setHtml, so the reader page finds
    // exactly one fill script when its document is ready.
    removeFillScript();
    m_page->scripts().insert(fill);
    // Without this call first, acceptNavigation would refuse the data address that setHtml
    // navigates to.
    requestDocument(Document::readerPage);
    // The shell travels as a data URL of limited length; the content follows in the fill script.
    m_page->setHtml(readerShellHTML(article), base ? *base : QUrl());
}

void WebController::readerUnavailable() {
    setStage(Stage::original);
    m_load.document = Document::article;
    // A document stopped before it was ready never had the page script injected.
    if (m_load.step == Step::arrivedInPart) evaluate(pageScript());
    setPublishedReaderMode(false);
    setContentVisible(true);
    setIsLoading(false);
    if (m_bridge) m_bridge->setCanHighlight(false);
    AppState::shared().showToast(QStringLiteral("Reader Mode isn’t available for this page"),
                                 QStringLiteral("doc.plaintext"));
    restoreScroll();
}

void WebController::pageProcessDied() {
    // A page whose process died would stay blank: it becomes a failure that Try Again reloads.
    ++m_load.generation;
    documentFailed(WebLoadFailure::crashText);
}

void WebController::stopLoading() {
    ++m_load.generation;
    // Set before the engine is told to stop, so a success reported for the stopped load is ignored
    // by documentArrived.
    m_load.step = Step::idle;
    m_timeout.stop();
    removeFillScript();
    if (m_page) m_page->triggerAction(QWebEnginePage::Stop);
}

// ---- Navigation ----

bool WebController::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    Facts facts;
    facts.stage = m_stage;
    facts.kind = kindOf(type);
    facts.url = url;
    facts.mainFrame = isMainFrame;
    facts.readerPageLoad = isMainFrame && m_load.readerPageAllowed && url.scheme() == QLatin1String("data");
    facts.samePage = isSamePage(url);
    facts.userGesture = hadRecentUserGesture();
    facts.failedByPageBefore = m_failedByPage.contains(withoutFragment(url));
    const Decision decision = decide(facts);
    if (decision == Decision::allow) {
        if (facts.readerPageLoad) m_load.readerPageAllowed = false;
        if (isMainFrame) m_nextByPage = !facts.userGesture;
        return true;
    }
    if (isMainFrame) m_load.refused = withoutFragment(url);
    apply(decision, url);
    return false;
}

void WebController::apply(Decision decision, const QUrl& url) {
    // Acted on after the engine's callback has returned.
    QPointer<WebController> self(this);
    QTimer::singleShot(0, this, [self, decision, url] {
        if (!self) return;
        switch (decision) {
        case Decision::saveForLater:
            AppState::shared().capture(url.toString(QUrl::FullyEncoded), CaptureKind::lookup);
            AppState::shared().showToast(QStringLiteral("Link saved to Lookup Later"),
                                         QStringLiteral("arrow.uturn.down.circle"));
            break;
        case Decision::handOver:
            AppState::shared().openLink(url);
            break;
        case Decision::followInReader:
            if (self->m_stage == Stage::reader)
                self->evaluate(QStringLiteral("location.hash = ") +
                               jsString(url.fragment(QUrl::FullyEncoded)) + QLatin1Char(';'));
            break;
        case Decision::allow:
        case Decision::refuse:
            break;
        }
    });
}

void WebController::handleNewWindow(QWebEngineNewWindowRequest& request) {
    const QUrl url = request.requestedUrl();
    switch (decideNewWindow(m_stage, AppState::shared().isLocked(), url)) {
    case WindowDecision::handOver:
        apply(Decision::handOver, url);
        break;
    case WindowDecision::loadHere: {
        QPointer<WebController> self(this);
        QTimer::singleShot(0, this, [self, url] {
            if (!self || self->m_stage != Stage::original || !self->m_page) return;
            self->requestDocument(Document::elsewhere);
            self->m_page->load(QWebEngineHttpRequest(url));
        });
        break;
    }
    case WindowDecision::refuse:
        break;
    }
}

// A timer that was not yet started means there has been no input so far, which counts as no
// gesture. The end of the window is included.
bool WebController::hadRecentUserGesture() const {
    return m_assumeGesture || (m_lastGesture.isValid() && m_lastGesture.elapsed() <= userGestureWindowMs);
}

bool WebController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    // ChildAdded can come while the child is still being constructed, so ChildPolished is handled
    // as well. Installing the same filter twice leaves one in place.
    case QEvent::ChildPolished:
        if (watched == m_webView) {
            if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        m_lastGesture.restart();
        break;
    default:
        break;
    }
    // Input is noted but not consumed, so clicks and keys still reach the page.
    return QObject::eventFilter(watched, event);
}

// ---- Loading events ----

void WebController::handleLoading(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus: {
        const QUrl url = info.url();
        if (!isWebScheme(url.scheme())) {
            // A link to another application: the engine drops it; the policy decides what happens.
            Facts facts;
            facts.stage = m_stage;
            facts.kind = Kind::external;
            facts.url = url;
            facts.userGesture = hadRecentUserGesture();
            apply(decide(facts), url);
            return;
        }
        // A navigation already cancelled by the policy starts no document.
        if (m_load.step != Step::requested && !m_load.refused.isEmpty() &&
            withoutFragment(url) == m_load.refused)
            return;
        documentStarted(url);
        return;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (WebLoadFailure::isCancelled(info)) {
            // The page's own navigation that the policy cancelled after its start: what was shown stays.
            if (m_load.step == Step::loading && !m_load.refused.isEmpty() &&
                withoutFragment(info.url()) == m_load.refused) {
                m_timeout.stop();
                m_load.step = Step::arrived;
                m_load.document = m_load.shown;
            }
            m_load.refused.clear();
            return;
        }
        // A document the page went to by itself, away from what was shown, is not the article.
        if (m_stage == Stage::original && m_load.byPage && m_load.document == Document::elsewhere &&
            (m_load.step == Step::requested || m_load.step == Step::loading)) {
            pageNavigationFailed(info.url(), WebLoadFailure::text(info));
            return;
        }
        documentFailed(WebLoadFailure::text(info));
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        documentArrived(m_page ? m_page->url() : info.url());
        return;
    }
}

void WebController::handleDownload(QWebEngineDownloadRequest* download) {
    // Nothing is saved: the address is a file, not a page.
    const QString mimeType = download->mimeType();
    download->cancel();
    documentIsAFile(mimeType);
}

void WebController::checkDocumentType() {
    // The engine shows some files itself instead of offering them as downloads (a video, an image, plain
    // text), and never reports a media document as loaded: the type of each main-frame document is
    // asked as its response comes in, and once more when it has arrived.
    if (!m_page || m_load.pageTypeKnownFor == m_load.documentNumber) return;
    if (m_load.step != Step::requested && m_load.step != Step::loading && m_load.step != Step::arrived &&
        m_load.step != Step::arrivedInPart)
        return;
    const Ticket asked = ticket();
    const qint64 startedAt = m_load.startedAtMs;
    QPointer<WebController> self(this);
    // An XML document whose root is XHTML's html element is a page too (XHTML served as XML).
    evaluate(QStringLiteral("[document.contentType, performance.timeOrigin, location.href !== 'about:blank', "
                            "document instanceof XMLDocument && !!document.documentElement && "
                            "document.documentElement.namespaceURI === 'http://www.w3.org/1999/xhtml' && "
                            "document.documentElement.localName === 'html']"),
             [self, asked, startedAt](const QVariant& value) {
                 if (!self || !self->isCurrent(asked)) return;
                 const QVariantList answer = value.toList();
                 // The document shown before the new one has arrived began earlier; a new view's first
                 // document is an empty one.
                 if (answer.size() != 4 || answer.at(1).toDouble() + 5 < double(startedAt) ||
                     !answer.at(2).toBool())
                     return;
                 const QString type = answer.at(0).toString().trimmed().toLower();
                 if (type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml") ||
                     answer.at(3).toBool()) {
                     self->m_load.pageTypeKnownFor = asked.document;
                     return;
                 }
                 if (self->m_load.step != Step::notAWebPage && self->m_load.step != Step::failed)
                     self->documentShowsAFile(type);
             });
}

void WebController::handleTimeout() {
    if (!m_page) return;
    // A document that has arrived but still waits for some of its parts is shown as it is; a page that
    // never arrived is a failure. The page is asked which document it shows; no answer counts as none.
    const Ticket timedOut = ticket();
    const qint64 startedAt = m_load.startedAtMs;
    auto answered = std::make_shared<bool>(false);
    QPointer<WebController> self(this);
    // A page that has arrived in part stays readable: it is stopped and shown as it is, or, for Reader,
    // extracted as it is. (The reader page is made here; it cannot arrive in part.)
    const Step partial = m_stage == Stage::reader ? Step::failed : Step::arrivedInPart;
    auto conclude = [self, timedOut, answered, partial](Step outcome) {
        if (*answered) return;
        *answered = true;
        if (!self || !self->m_page || !self->isCurrent(timedOut)) return;
        self->m_page->triggerAction(QWebEnginePage::Stop);
        if (outcome == Step::arrivedInPart) outcome = partial;
        if (outcome == Step::failed)
            self->documentFailed(WebLoadFailure::timeoutText);
        else
            self->documentArrived(self->m_page->url(), outcome);
    };
    // The document's time origin is the start of its navigation, so an older document began before;
    // the empty document of a fresh view is about:blank.
    evaluate(QStringLiteral("[document.readyState, performance.timeOrigin, "
                            "location.href !== 'about:blank' && location.protocol !== 'chrome-error:', "
                            "!!document.body && /\\S/.test(document.body.textContent)]"),
             [conclude, startedAt](const QVariant& value) {
                 const QVariantList answer = value.toList();
                 const bool ours = answer.size() == 4 && answer.at(1).toDouble() + 5 >= double(startedAt) &&
                                   answer.at(2).toBool();
                 if (!ours)
                     conclude(Step::failed);
                 else if (answer.at(0).toString() != QLatin1String("loading"))
                     conclude(Step::arrived);
                 else
                     conclude(answer.at(3).toBool() ? Step::arrivedInPart : Step::failed);
             });
    QTimer::singleShot(timeoutAnswerMs, this, [conclude] { conclude(Step::failed); });
}

// ---- Reader ----

void WebController::runReader(quint64 generation) {
    if (generation != m_load.generation) return;
    const QString& script = readerExtractionScript();
    // Without an extraction script the result is the same as finding no article: the fetched page
    // is shown.
    if (script.isEmpty()) {
        readerUnavailable();
        return;
    }
    QPointer<WebController> self(this);
    evaluate(script, [self, generation](const QVariant& value) {
        if (self) self->handleReaderResult(generation, value);
    });
}

void WebController::handleReaderResult(quint64 generation, const QVariant& value) {
    // The stage is checked as well as the generation, because within one load the stage may
    // already have left fetching.
    if (generation != m_load.generation || m_stage != Stage::fetchingForReader) return;
    const auto article = Article::decode(value);
    // Measured as it travels, in percent-encoded UTF-8 with 32 characters added: é counts as six
    // (%C3%A9). A shell over the limit falls back to the original page.
    if (!article ||
        readerShellHTML(*article).toUtf8().toPercentEncoding().size() + 32 > maxReaderPageURLLength) {
        readerUnavailable();
        return;
    }
    articleExtracted(*article);
}

void WebController::removeFillScript() {
    if (!m_page) return;
    QWebEngineScriptCollection& scripts = m_page->scripts();
    // The search returns its own list, so removing from the collection does not disturb the loop.
    const auto found = scripts.find(QString::fromLatin1(kFillScriptName));
    for (const QWebEngineScript& script : found)
        scripts.remove(script);
}

void WebController::adoptTitle(const QString& candidate) {
    if (!m_resource) return;
    const auto url = m_resource->sourceURL();
    if (!url) return;
    // The host as written in the address (a new resource's title keeps its letter case), or as parsed.
    const QString host = url->host(QUrl::FullyEncoded);
    const QString written = hostAsWritten(m_resource->urlString().value_or(QString()));
    // Each title starts with an empty text, so an empty host would make the test below replace a
    // title the learner chose. The written host is checked for the same reason.
    if (host.isEmpty()) return;
    const QString title = candidate.trimmed();
    if (title.isEmpty()) return;
    // A title that still begins with the host is taken as a placeholder and replaced; another
    // title is kept.
    if (m_resource->title().startsWith(host) ||
        (!written.isEmpty() && m_resource->title().startsWith(written)))
        m_resource->setTitle(title);
}

void WebController::restoreScroll() {
    double f = m_resource ? m_resource->scrollFraction() : 0;
    if (!std::isfinite(f)) f = 0;
    const auto call = qmRestoreCall(f);
    if (!call) return;
    evaluate(*call);
    const Ticket restored = ticket();
    QPointer<WebController> self(this);
    ++m_pendingRestores;
    QTimer::singleShot(m_secondRestoreDelayMs, this, [self, restored, script = *call] {
        if (!self) return;
        --self->m_pendingRestores;
        if (self->isCurrent(restored)) self->evaluate(script);
    });
}

void WebController::reapplyHighlights() {
    if (!m_resource) return;
    QString script;
    for (const Highlight* highlight : m_resource->highlights()) {
        if (highlight->startOffset() >= highlight->endOffset()) continue;
        const auto call = qmApplyCall(highlight->id(), highlight->startOffset(), highlight->endOffset(),
                                      className(highlight->categoryRaw()), highlight->text());
        if (call) script += *call;
    }
    if (!script.isEmpty()) evaluate(script);
}

// ---- Messages from the page ----

void WebController::handleMessage(const QJsonValue& body) {
    if (!body.isObject()) return;
    const QJsonObject message = body.toObject();
    if (message.isEmpty()) return;
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString()) return;
    if (type.toString() == QLatin1String("scroll")) {
        if (m_stage == Stage::fetchingForReader) return;
        if (m_stage == Stage::original && !showsArticle()) return;
        const QJsonValue f = message.value(QLatin1String("f"));
        if (!f.isDouble() || !std::isfinite(f.toDouble()) || !m_resource) return;
        const double fraction = std::clamp(f.toDouble(), 0.0, 1.0);
        m_resource->setScrollFraction(fraction);
        m_resource->raiseProgress(fraction);
    } else if (type.toString() == QLatin1String("refusedLink")) {
        if (m_stage == Stage::original && hadRecentUserGesture())
            AppState::shared().showToast(linkRefused, QStringLiteral("exclamationmark.triangle.fill"));
    } else if (type.toString() == QLatin1String("sel")) {
        if (m_stage == Stage::fetchingForReader || !m_bridge) return;
        const QJsonValue text = message.value(QLatin1String("text"));
        m_bridge->setSelectedText(text.isString() ? cutAtGrapheme(text.toString(), maxSelectionMessageLength)
                                                  : QString());
    }
}

// ---- Bridge ----

void WebController::evaluate(const QString& script, std::function<void(const QVariant&)> done) {
    // Without a page the callback runs at once with an invalid value, so the caller still gets an
    // answer. Otherwise it runs later, or not at all if the controller is gone by then.
    if (!m_page) {
        if (done) done(QVariant());
        return;
    }
    if (done) {
        QPointer<WebController> self(this);
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                              [self, done](const QVariant& value) {
                                  if (self) done(value);
                              });
    } else {
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }
}

// Fills the bridge's function slots. They are stored in the bridge and can outlive this
// controller, so they hold guarded pointers and check them on use.
void WebController::installBridgeSlots() {
    if (!m_bridge) return;
    QPointer<WebController> self(this);
    QPointer<Resource> resource(m_resource);
    QPointer<ViewerBridge> bridge(m_bridge);
    // Captures the resource instead of the controller, so the position can still be read after the
    // controller is gone.
    m_bridge->currentAnchor = [resource]() -> std::optional<Anchor> {
        if (!resource) return std::nullopt;
        return Anchor::scroll(resource->scrollFraction());
    };
    m_bridge->jump = [self](const Anchor& anchor) {
        if (!self || anchor.kind() != Anchor::Kind::scroll) return;
        if (const auto call = qmScrollToCall(anchor.value())) self->evaluate(*call);
    };
    m_bridge->jumpToHighlight = [self, bridge](Highlight* highlight) {
        if (!self || !highlight) return;
        // Marks are drawn in the reader, so there the jump goes to the mark itself. In the other
        // stages it goes to the highlight's stored scroll anchor.
        if (self->m_stage == Stage::reader) {
            if (const auto call = qmJumpCall(highlight->id())) self->evaluate(*call);
        } else if (const auto anchor = highlight->anchor(); anchor && bridge && bridge->jump) {
            bridge->jump(*anchor);
        }
    };
    m_bridge->addHighlight = [self](HighlightCategory category) {
        if (!self || self->m_stage != Stage::reader || !self->m_resource) return;
        ModelContext* context = mainContext();
        // The id is made before the script runs because the page's marks carry it, and is redrawn
        // while a stored highlight already has it.
        QUuid id = QUuid::createUuid();
        while (context && context->find<Highlight>(id))
            id = QUuid::createUuid();
        const auto call = qmHighlightSelectionCall(id, className(rawValue(category)));
        if (!call) return;
        // Taken now, because the page answers later; storeHighlight then files the highlight under
        // the resource it was made in.
        QPointer<Resource> resource(self->m_resource);
        QPointer<WebController> controller(self);
        self->evaluate(*call, [controller, id, category, resource](const QVariant& value) {
            if (controller) controller->storeHighlight(value, id, category, resource);
        });
    };
    // Takes away the marks in the page; the stored highlight is left alone.
    m_bridge->removeHighlight = [self](Highlight* highlight) {
        if (!self || !highlight) return;
        if (const auto call = qmRemoveCall(highlight->id())) self->evaluate(*call);
    };
    // When a completion is given, each path calls it exactly once, with an image or with nothing.
    m_bridge->captureRegion = [self](const QRectF& rect, ViewerBridge::ImageCompletion done) {
        if (!done) return;
        if (!self || !self->m_webView) {
            done(std::nullopt);
            return;
        }
        StudyWebView* view = self->m_webView;
        QWidget* area = self->m_captureArea ? self->m_captureArea.data() : view;
        const QRect inArea = rect.toAlignedRect();
        // The rectangle is given in the capture area's coordinates and moved into the view's by
        // way of the screen. If the view begins 44 below the area's top, a rectangle 60 high at
        // the top starts at -44, and clipping leaves 16.
        const QRect inView(view->mapFromGlobal(area->mapToGlobal(inArea.topLeft())), inArea.size());
        const QRect clipped = inView.intersected(view->rect());
        if (clipped.isEmpty()) {
            done(std::nullopt);
            return;
        }
        const QImage image = view->grab(clipped).toImage();
        if (image.isNull())
            done(std::nullopt);
        else
            done(image);
    };
}

void WebController::storeHighlight(const QVariant& value, const QUuid& id, HighlightCategory category,
                                   QPointer<Resource> resource) {
    const auto info = SelectionInfo::decode(value);
    ModelContext* context = mainContext();
    // The id is looked up again because time has passed since it was drawn, and the resource may
    // be gone.
    const bool usable = info && resource && context && !context->find<Highlight>(id);
    if (!usable) {
        // The page may have drawn marks for a highlight that is not kept.
        if (value.metaType().id() == QMetaType::QString) {
            if (const auto call = qmRemoveCall(id)) evaluate(*call);
        }
        return;
    }
    auto* highlight = new Highlight(category, info->text, Anchor::scroll(info->f));
    highlight->setId(id);
    highlight->setStartOffset(info->start);
    highlight->setEndOffset(info->end);
    // A refused highlight is still owned here, so it is deleted and its marks are taken out of the
    // page.
    if (!context->insert(highlight)) {
        delete highlight;
        if (const auto call = qmRemoveCall(id)) evaluate(*call);
        return;
    }
    // Linked after the insert succeeds, so a refused highlight is not attached to the resource.
    highlight->setResource(resource);
}
