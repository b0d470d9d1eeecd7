/*
 * Coordinates what the user is studying: the open resource, the bridge to its viewer, and the
 * toasts, translation requests, captures, snips and typing pauses around them. Setters store a
 * value and emit a signal, and listeners read the new state back through the getters. Switching
 * resources, going back to the library and handing links or files to the desktop first ask
 * FocusEngine whether Lock is on, and a refusal shows up as a toast. Two single-shot timers undo
 * what was started earlier: one clears the toast, the other resumes a video paused by typing.
 * Captures and snips become records in the main ModelContext.
 */
#include "app/AppState.h"

#include "app/CurrentEvent.h"
#include "app/Observable.h"
#include "app/Preferences.h"
#include "focus/FocusEngine.h"
#include "model/Clock.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/NotesFormat.h"
#include "model/Store.h"
#include "platform/FileManager.h"
#include "platform/LinkOpener.h"
#include "platform/TextRecognition.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextEdit>

// Walks the boundaries from the start and cuts at the nth one, so a base letter and its combining
// marks are never split. For "e" + U+0301 + "x" with n = 1 the first boundary is at position 2, so
// both code units of the accented letter are kept. Text with fewer than n clusters comes back
// whole.
QString firstGraphemes(const QString& text, int n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == n) return text.left(finder.position());
    }
    return text;
}

// Created on the first call and never destroyed, so late callbacks can still reach it. The first
// call has to come after the QApplication exists, because the constructor installs the
// CurrentEvent filter.
AppState& AppState::shared() {
    static AppState* state = new AppState;
    return *state;
}

AppState::AppState() {
    CurrentEvent::install();
    m_bridge = new ViewerBridge(this);
    m_toastTimer.setSingleShot(true);
    m_toastTimer.setInterval(toastDurationMs);
    connect(&m_toastTimer, &QTimer::timeout, this, [this] {
        m_toast.reset();
        Q_EMIT toastChanged();
    });
    // A failed save is told once, until a save succeeds again; the store keeps trying.
    if (ModelContext* context = mainContext()) {
        // The flag lets one toast through for a run of failures: three failed saves in a row show
        // one message, and the next successful save arms it again.
        connect(context, &ModelContext::saveFailed, this, [this, context] {
            if (m_saveFailureShown) return;
            m_saveFailureShown = true;
            showToast(QStringLiteral("Your changes can’t be saved yet: ") + saveFailureReason(context),
                      QStringLiteral("exclamationmark.triangle.fill"));
        });
        connect(context, &ModelContext::saved, this, [this] { m_saveFailureShown = false; });
    }
    m_typingTimer.setSingleShot(true);
    m_typingTimer.setInterval(typingResumeMs);
    connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        // The video is resumed only if typing paused it. The flag is cleared before play() so that
        // the pause counts as over by the time the player reacts.
        if (!m_autoPaused) return;
        m_autoPaused = false;
        if (m_bridge) m_bridge->play();
    });
}

void AppState::resetForTesting() {
    m_toastTimer.stop();
    m_typingTimer.stop();
    // The ForTesting setters may have shortened both intervals, so the normal values are put back
    // along with the state.
    m_toastTimer.setInterval(toastDurationMs);
    m_typingTimer.setInterval(typingResumeMs);
    m_autoPaused = false;
    m_saveFailureShown = false;
    m_toast.reset();
    m_translation.reset();
    m_wrapUpSession = nullptr;
    m_showFocusPopover = m_showAddURL = m_showYouTubeSignIn = false;
    m_notes.textView = nullptr;
    setOpenResource(nullptr);
    replaceBridge();
}

void AppState::setOpenResource(Resource* resource) {
    if (m_openResource == resource) return;
    m_openResource = resource;
    Q_EMIT openResourceChanged();
}

// The new bridge is in place before the signal, so listeners that call bridge() get the fresh one.
// The old one goes through deleteLater() and lives until control returns to the event loop, which
// lets listeners detach from it and lets a call still running inside it finish.
void AppState::replaceBridge() {
    ViewerBridge* old = m_bridge;
    m_bridge = new ViewerBridge(this);
    Q_EMIT bridgeChanged();
    if (old) old->deleteLater();
}

void AppState::setWrapUpSession(FocusSession* session) {
    if (m_wrapUpSession == session) return;
    m_wrapUpSession = session;
    Q_EMIT wrapUpSessionChanged();
}

void AppState::setShowFocusPopover(bool v) {
    if (assignIfChanged(m_showFocusPopover, v)) Q_EMIT showFocusPopoverChanged();
}

void AppState::clearTranslation() {
    if (!m_translation) return;
    m_translation.reset();
    Q_EMIT translationChanged();
}

void AppState::setShowAddURL(bool v) {
    if (assignIfChanged(m_showAddURL, v)) Q_EMIT showAddURLChanged();
}

void AppState::setShowYouTubeSignIn(bool v) {
    if (assignIfChanged(m_showYouTubeSignIn, v)) Q_EMIT showYouTubeSignInChanged();
}

// A counter rather than a flag: each call gives a new value and a signal, so repeated raises stay
// distinguishable.
void AppState::raiseYouTubeSession() {
    ++m_youtubeSession;
    Q_EMIT youtubeSessionChanged();
}

bool AppState::isLocked() const {
    return FocusEngine::shared().isLocked();
}

FocusSession* AppState::focusSession() const {
    return FocusEngine::shared().session();
}

// Resources are compared by id, so another object for the same record counts as the one already
// open. That is also why reopening the current resource is allowed during Lock. The check comes
// before any change, so a refused switch leaves timers, bridge and record as they were.
void AppState::open(Resource* resource) {
    if (!resource) return;
    const bool same = m_openResource && m_openResource->id() == resource->id();
    if (!same && FocusEngine::shared().isLocked()) {
        showToast(QStringLiteral("End Focus to switch resources"), QStringLiteral("lock.fill"));
        return;
    }
    // A pending auto-resume belongs to the video that was open.
    m_typingTimer.stop();
    m_autoPaused = false;
    // The open resource keeps its bridge: its viewer attached to it once and fills no other.
    if (!same) replaceBridge();
    resource->setLastOpenedAt(Clock::now());
    // Only a resource still to be studied moves on; one with any other status keeps it when
    // reopened.
    if (resource->status() == ResourceStatus::toStudy)
        resource->setStatusRaw(rawValue(ResourceStatus::inProgress));
    // Comes after replaceBridge(), so a listener to openResourceChanged already finds the new
    // resource's bridge.
    setOpenResource(resource);
}

void AppState::backToLibrary() {
    if (FocusEngine::shared().isLocked()) {
        showToast(QStringLiteral("The Library is hidden during Lock"), QStringLiteral("lock.fill"));
        return;
    }
    m_typingTimer.stop();
    m_autoPaused = false;
    setOpenResource(nullptr);
    replaceBridge();
    // Saving comes last, once the resource is closed and its bridge replaced.
    if (auto* context = mainContext()) context->save();
}

// A new id makes two toasts with the same text compare as different. start() restarts a running
// timer, so a second toast gets its full time: shown at 0 ms and again at 2000 ms, the toast
// clears at 4400 ms.
void AppState::showToast(const QString& text, const QString& symbol) {
    m_toast = ToastMessage{QUuid::createUuid(), text, symbol};
    Q_EMIT toastChanged();
    m_toastTimer.start();
}

void AppState::openLink(const QUrl& url) {
    if (FocusEngine::shared().isLocked()) {
        // This branch runs before the scheme check, so during Lock a link of any scheme is stored
        // as text.
        capture(url.toString(QUrl::FullyEncoded), CaptureKind::lookup);
        showToast(QStringLiteral("Saved for later"), QStringLiteral("arrow.uturn.down.circle"));
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto"))) {
        showToast(QStringLiteral("This link can’t be opened"),
                  QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    // The grace period is set before the opener is called, so it is already running when the
    // desktop reacts.
    FocusEngine::shared().setGraceUntil(Clock::now().addSecs(linkGraceSeconds));
    // The answer may arrive later, so the callback captures nothing and goes through shared(),
    // which lives as long as the process.
    linkOpener().open(url, [](bool opened) {
        if (!opened)
            AppState::shared().showToast(QStringLiteral("No application is set up to open this link"),
                                         QStringLiteral("exclamationmark.triangle.fill"));
    });
}

AppState::CaptureContext AppState::captureContext() const {
    CaptureContext context;
    if (!m_openResource) return context;
    context.resource = m_openResource;
    // currentAnchor is a callback that a viewer may not have set, so it is tested before it is
    // called; even when set it may return no anchor. The label is then the title alone, otherwise
    // the title, " · " and the anchor's label.
    if (m_bridge && m_bridge->currentAnchor) context.anchor = m_bridge->currentAnchor();
    context.label = m_openResource->title();
    if (context.anchor) context.label += QStringLiteral(" · ") + context.anchor->label();
    return context;
}

// Returns null for blank text, when there is no store, or when the store refuses the item.
CaptureItem* AppState::capture(const QString& text, CaptureKind kind) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    ModelContext* context = mainContext();
    if (!context) return nullptr;
    const CaptureContext where = captureContext();
    auto* item = new CaptureItem(trimmed, kind);
    item->setContextLabel(where.label);
    item->setAnchorKind(Anchor::storedKind(where.anchor));
    item->setAnchorValue(Anchor::storedValue(where.anchor));
    // The item belongs to this method until insert() succeeds, so a refused one is deleted here.
    // The resource and session are linked only afterwards, which keeps a refused item from ever
    // being attached to them.
    if (!context->insert(item)) {
        delete item;
        return nullptr;
    }
    item->setResource(where.resource);
    item->setSession(FocusEngine::shared().session());
    return item;
}

// False means Lock refused the request. True means only that the file manager was asked, not that
// it showed the path.
bool AppState::revealInFinder(const QString& path, const QString& lockedMessage) {
    if (FocusEngine::shared().isLocked()) {
        showToast(lockedMessage, QStringLiteral("lock.fill"));
        return false;
    }
    FocusEngine::shared().setGraceUntil(Clock::now().addSecs(linkGraceSeconds));
    revealInFileManager(path);
    return true;
}

void AppState::translateSelection() {
    if (!m_openResource) {
        showToast(QStringLiteral("Open a resource to translate"), QStringLiteral("translate"));
        return;
    }
    QString text;
    QWidget* focus = QApplication::focusWidget();
    // The focused editor's selection wins; the viewer is asked only when that gives nothing. Both
    // casts yield null when no widget has focus.
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        text = edit->textCursor().selectedText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        text = plain->textCursor().selectedText();
    // Qt marks paragraph breaks in a selection with U+2029.
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    if (text.isEmpty() && m_bridge) text = m_bridge->selectedText();
    translate(text);
}

void AppState::translate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        showToast(QStringLiteral("Select some text to translate"), QStringLiteral("translate"));
        return;
    }
    // Trimming comes before the cut, so surrounding spaces don't use up the 5000 characters. The
    // new id makes translating the same text twice a new request.
    m_translation =
        TranslationRequest{QUuid::createUuid(), firstGraphemes(trimmed, TranslationRequest::maxCharacters)};
    Q_EMIT translationChanged();
}

void AppState::insertAnchor() {
    if (!m_openResource || !m_bridge || !m_bridge->currentAnchor) return;
    const auto anchor = m_bridge->currentAnchor();
    if (!anchor) return;
    m_notes.insert(NotesFormat::anchorInsertion(*anchor), m_openResource);
}

void AppState::startSnip() {
    if (!m_bridge) return;
    // A viewer that can supply its current frame does so through the callback, and the image goes
    // straight to addSnip(). Otherwise the bridge is only switched into snipping mode.
    if (m_bridge->captureFrame) {
        QPointer<AppState> self(this);
        (*m_bridge->captureFrame)([self](std::optional<QImage> image) {
            if (self) self->addSnip(std::move(image));
        });
        return;
    }
    m_bridge->setIsSnipping(true);
}

// Called for typing while a YouTube resource is open. Playback resumes 1600 ms after the last
// call: with calls at 0, 500 and 1000 ms it pauses at 0 and plays again at 2600.
void AppState::noteTyping() {
    if (!m_openResource || m_openResource->kindRaw() != QLatin1String("youtube")) return;
    if (!Preferences::shared().autoPauseOnTyping()) return;
    if (m_bridge && m_bridge->isPlaying()) {
        m_bridge->pause();
        m_autoPaused = true;
    }
    // A video that was already paused before the typing leaves the flag false, so it is not
    // started behind the user's back.
    if (!m_autoPaused) return;
    m_typingTimer.start();
}

// Refuses only when both hold: Lock is on and a key press is behind the request. A quit picked
// from a menu with the mouse goes through even during Lock.
bool AppState::mayQuit(QuitSource source) {
    const bool byKey = source == QuitSource::KeyPress || CurrentEvent::isKeyPress();
    if (!byKey || !FocusEngine::shared().isLocked()) return true;
    showToast(QStringLiteral("Hold End Focus for 3 seconds to leave Lock"), QStringLiteral("lock.fill"));
    return false;
}

// ---- snips: the image, its record, its notes line and its text recognition ----

namespace {

void snipFailed(AppState& app) {
    app.showToast(QStringLiteral("Could not capture snip"), QStringLiteral("exclamationmark.triangle.fill"));
}

} // namespace

// Works in the order image, file, record, notes line, text recognition, so the notes never point
// to a file or record that could not be made.
void AppState::addSnip(std::optional<QImage> image) {
    Resource* resource = openResource();
    ModelContext* context = mainContext();
    if (!resource || !context || !image || image->isNull()) return snipFailed(*this);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG") || png.isEmpty()) return snipFailed(*this);

    const QString fileName = newDataFileName(QStringLiteral(".png"));
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no partial PNG under the final name.
    QSaveFile file(snipsFolderURL() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return snipFailed(*this);

    const std::optional<Anchor> anchor =
        bridge() && bridge()->currentAnchor ? bridge()->currentAnchor() : std::nullopt;
    auto* snip = new Snip(fileName, anchor);
    if (!context->insert(snip)) {
        delete snip;
        // The file is already committed here, so it has to be removed by hand or it would remain
        // without a record.
        QFile::remove(snipsFolderURL() + QLatin1Char('/') + fileName);
        return snipFailed(*this);
    }
    snip->setResource(resource);
    notes()->insert(NotesFormat::snipLine(resource->notes(), fileName, anchor), resource);
    showToast(QStringLiteral("Snip added to notes"), QStringLiteral("camera.viewfinder"));

    // The record is found again by id: a snip deleted meanwhile is left alone.
    const QUuid id = snip->id();
    auto finish = [id](const QString& text) {
        ModelContext* context = mainContext();
        Snip* target = context ? context->find<Snip>(id) : nullptr;
        if (!target) return;
        target->setOcrText(text);
        // Set whatever the text is, so an empty result also counts as finished.
        target->setOcrDone(true);
    };
    textRecognizer().recognize(*image, this, finish);
}
