#pragma once

#include "app/NotesController.h"
#include "app/ViewerBridge.h"
#include "model/Anchor.h"
#include "model/Enums.h"
#include "model/Models.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class CaptureItem;
class FocusSession;
class Resource;

struct ToastMessage {
    QUuid id = QUuid::createUuid();
    QString text;
    QString symbol;
    friend bool operator==(const ToastMessage&, const ToastMessage&) = default;
};

struct TranslationRequest {
    static constexpr int maxCharacters = 5000; // user-perceived characters
    QUuid id = QUuid::createUuid();
    QString text;
    friend bool operator==(const TranslationRequest&, const TranslationRequest&) = default;
};

// The first n user-perceived characters (grapheme clusters) of text.
QString firstGraphemes(const QString& text, int n);

// Where a quit request came from. During Lock a quit is refused when it is a key press: the
// shortcut (KeyPress), or any other road taken while a key press is being delivered (CurrentEvent).
enum class QuitSource { KeyPress, Menu, Tray, Signal, Session, Other };

// The app-wide state and its operations. One per process; main thread only.
class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr int toastDurationMs = 2400;
    static constexpr int typingResumeMs = 1600;
    static constexpr int linkGraceSeconds = 8;

    static AppState& shared();

    Resource* openResource() const { return m_openResource; }
    ViewerBridge* bridge() const { return m_bridge; }
    std::optional<ToastMessage> toast() const { return m_toast; }
    FocusSession* wrapUpSession() const { return m_wrapUpSession; }
    void setWrapUpSession(FocusSession* session);
    bool showFocusPopover() const { return m_showFocusPopover; }
    void setShowFocusPopover(bool v);
    std::optional<TranslationRequest> translation() const { return m_translation; }
    void clearTranslation();
    bool showAddURL() const { return m_showAddURL; }
    void setShowAddURL(bool v);
    bool showYouTubeSignIn() const { return m_showYouTubeSignIn; }
    void setShowYouTubeSignIn(bool v);
    int youtubeSession() const { return m_youtubeSession; }
    void raiseYouTubeSession();
    NotesController* notes() { return &m_notes; }
    // The focus engine's state as the screens read it (the engine owns it): the lock gate, and the
    // running session.
    bool isLocked() const;
    FocusSession* focusSession() const;

    void open(Resource* resource);
    void backToLibrary();
    void showToast(const QString& text, const QString& symbol);
    // Lock: parks the link as a Lookup Later capture. Otherwise http, https and mailto open with the
    // desktop's handler (a toast says so when none takes it); anything else is refused.
    void openLink(const QUrl& url);
    CaptureItem* capture(const QString& text, CaptureKind kind);
    struct CaptureContext {
        Resource* resource = nullptr;
        std::optional<Anchor> anchor;
        QString label;
    };
    CaptureContext captureContext() const;
    bool revealInFinder(const QString& path, const QString& lockedMessage);
    void translateSelection();
    void translate(const QString& text);
    void insertAnchor();
    void startSnip();
    void addSnip(std::optional<QImage> image);
    void noteTyping();

    // The quit rule; returns whether the quit may proceed.
    bool mayQuit(QuitSource source);

    void setToastDurationForTesting(int ms) { m_toastTimer.setInterval(ms); }
    void setTypingResumeForTesting(int ms) { m_typingTimer.setInterval(ms); }
    bool autoPausedForTesting() const { return m_autoPaused; }
    // Clears every field back to a fresh state (tests).
    void resetForTesting();

Q_SIGNALS:
    void openResourceChanged();
    void bridgeChanged();
    void toastChanged();
    void wrapUpSessionChanged();
    void showFocusPopoverChanged();
    void translationChanged();
    void showAddURLChanged();
    void showYouTubeSignInChanged();
    void youtubeSessionChanged();
    // The study window should come forward (a second launch, the end of a focus session).
    void raiseWindowRequested();
    // The Settings window should open (the popover's "Edit Whitelists…").
    void settingsRequested();

private:
    AppState();
    void setOpenResource(Resource* resource);
    void replaceBridge();

    QPointer<Resource> m_openResource;
    QPointer<ViewerBridge> m_bridge;
    std::optional<ToastMessage> m_toast;
    QPointer<FocusSession> m_wrapUpSession;
    bool m_showFocusPopover = false;
    std::optional<TranslationRequest> m_translation;
    bool m_showAddURL = false;
    bool m_showYouTubeSignIn = false;
    int m_youtubeSession = 0;
    NotesController m_notes;
    QTimer m_toastTimer;
    QTimer m_typingTimer;
    bool m_autoPaused = false;
    bool m_saveFailureShown = false;
};
