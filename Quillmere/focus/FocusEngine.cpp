/*
 * Runs one focus session at a time and reacts to applications coming to the front. start() stores
 * the session, then turns on the heartbeat, the lock and the activation source; end() takes them
 * down and hands the session to the wrap-up. In between, handleActivation() judges each activation
 * against the session's mode, the allowed set and the desktop component list. Sessions left open
 * by a process that died are closed by recoverOrphanedSessions().
 */
#include "focus/FocusEngine.h"

#include "app/AppState.h"
#include "focus/LockController.h"
#include "focus/ReclaimFocus.h"
#include "focus/ShieldToast.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "platform/X11ActivationWatcher.h"
#include "platform/X11Windows.h"

FocusEngine& FocusEngine::shared() {
    // Held through a pointer and never deleted, so no destructor runs at exit, when the Qt
    // application may already be gone.
    static FocusEngine* engine = new FocusEngine;
    return *engine;
}

FocusEngine::FocusEngine() : m_graceUntil(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) {
    m_heartbeat.setInterval(heartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        if (!m_session) {
            m_heartbeat.stop();
            return;
        }
        // Recovery uses this time as the end of a session that was never closed, so at the normal
        // interval about 30 seconds of study can be lost.
        m_session->setLastActiveAt(Clock::now());
        if (auto* context = mainContext()) context->save();
    });
}

// An entry added here is tolerated in both soft sessions and Lock. A star counts as a wildcard
// only at the end of an entry; elsewhere it is compared as a plain character.
const QStringList& FocusEngine::systemClasses() {
    static const QStringList classes{
        // greeters and screen lockers
        QStringLiteral("lightdm"),
        QStringLiteral("lightdm-gtk-greeter"),
        QStringLiteral("slick-greeter"),
        QStringLiteral("gdm"),
        QStringLiteral("sddm-greeter"),
        QStringLiteral("xscreensaver"),
        QStringLiteral("light-locker"),
        QStringLiteral("i3lock"),
        QStringLiteral("xsecurelock"),
        QStringLiteral("gnome-screensaver"),
        QStringLiteral("mate-screensaver"),
        QStringLiteral("cinnamon-screensaver"),
        QStringLiteral("xfce4-screensaver"),
        QStringLiteral("kscreenlocker_greet"),
        // authorisation agents
        QStringLiteral("polkit-gnome-authentication-agent-1"),
        QStringLiteral("polkit-kde-authentication-agent-1"),
        QStringLiteral("polkit-mate-authentication-agent-1"),
        QStringLiteral("lxpolkit"),
        QStringLiteral("lxqt-policykit-agent"),
        QStringLiteral("xfce-polkit"),
        // panels and shells
        QStringLiteral("xfce4-panel"),
        QStringLiteral("plasmashell"),
        QStringLiteral("gnome-shell"),
        QStringLiteral("mate-panel"),
        QStringLiteral("lxpanel"),
        QStringLiteral("lxqt-panel"),
        QStringLiteral("budgie-panel"),
        QStringLiteral("tint2"),
        QStringLiteral("polybar"),
        QStringLiteral("xfce4-popup-whiskermenu"),
        QStringLiteral("wrapper-2.0"),
        // notification daemons
        QStringLiteral("dunst"),
        QStringLiteral("xfce4-notifyd"),
        QStringLiteral("notify-osd"),
        QStringLiteral("mate-notification-daemon"),
        QStringLiteral("lxqt-notificationd"),
        // launchers
        QStringLiteral("rofi"),
        QStringLiteral("dmenu"),
        QStringLiteral("krunner"),
        QStringLiteral("albert"),
        QStringLiteral("ulauncher"),
        QStringLiteral("synapse"),
        QStringLiteral("xfce4-appfinder"),
        // docks
        QStringLiteral("plank"),
        QStringLiteral("docky"),
        QStringLiteral("cairo-dock"),
        QStringLiteral("latte-dock"),
        // screenshot tools
        QStringLiteral("flameshot"),
        QStringLiteral("spectacle"),
        QStringLiteral("gnome-screenshot"),
        QStringLiteral("xfce4-screenshooter"),
        QStringLiteral("ksnip"),
        QStringLiteral("shutter"),
        // portals and session dialogs
        QStringLiteral("xdg-desktop-portal-*"),
        QStringLiteral("xfce4-session-logout"),
        QStringLiteral("ksmserver-logout-greeter"),
        QStringLiteral("lxqt-leave"),
        QStringLiteral("gnome-session-failed"),
        // password prompts and keyrings
        QStringLiteral("pinentry"),
        QStringLiteral("pinentry-*"),
        QStringLiteral("gcr-prompter"),
        QStringLiteral("ssh-askpass"),
        QStringLiteral("ssh-askpass-gnome"),
        QStringLiteral("x11-ssh-askpass"),
        QStringLiteral("ksshaskpass"),
        QStringLiteral("kwalletd5"),
        QStringLiteral("kwalletd6"),
        // on-screen keyboards and input methods
        QStringLiteral("onboard"),
        QStringLiteral("florence"),
        QStringLiteral("matchbox-keyboard"),
        QStringLiteral("xvkbd"),
        QStringLiteral("fcitx"),
        QStringLiteral("fcitx5"),
        QStringLiteral("ibus-ui-gtk3"),
        QStringLiteral("ibus-extension-gtk3"),
        QStringLiteral("ibus-x11"),
    };
    return classes;
}

bool FocusEngine::isSystemComponent(const AppIdentity& app) {
    for (const QString& name : {app.wmClass, app.wmInstance}) {
        if (name.isEmpty()) continue;
        for (const QString& entry : systemClasses()) {
            // "xdg-desktop-portal-*" loses its star and matches "xdg-desktop-portal-gtk". The dash
            // stays part of the prefix, which is why "pinentry" is listed beside "pinentry-*".
            const bool matches = entry.endsWith(u'*')
                                     ? name.startsWith(QStringView(entry).chopped(1), Qt::CaseInsensitive)
                                     : name.compare(entry, Qt::CaseInsensitive) == 0;
            if (matches) return true;
        }
    }
    return false;
}

LockController* FocusEngine::lock() const {
    return m_lock;
}

bool FocusEngine::isLocked() const {
    return m_session && m_session->modeRaw() == QLatin1String("lock");
}

void FocusEngine::setSession(FocusSession* session) {
    // Listeners hear only real changes; setting the same session again is silent.
    if (m_session == session) return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void FocusEngine::setActivationSourceForTesting(ActivationSource* source) {
    if (m_source && m_observer) {
        disconnect(m_observer);
        m_source->stop();
    }
    // A new source is not connected here; the next start() does that.
    m_source = source;
}

ActivationSource* FocusEngine::activationSource() {
    if (m_source) return m_source;
    // Created at first need and kept for later sessions. Without X11 the result stays null.
    if (!m_x11Source && X11Windows::available()) m_x11Source = new X11ActivationWatcher(this);
    return m_x11Source;
}

void FocusEngine::reclaim() {
    if (reclaimFocusForTesting)
        reclaimFocusForTesting();
    else
        reclaimFocus();
}

void FocusEngine::start(const QString& goal, WhitelistPreset* preset, Resource* resource, FocusMode mode) {
    ModelContext* context = mainContext();
    if (!context || m_session) return;
    const bool lock = mode == FocusMode::lock;
    // Checked before anything is stored, so a refused Lock leaves no session behind.
    if (lock && !studyWindow()) {
        AppState::shared().showToast(QStringLiteral("Couldn’t start Lock — no study window"),
                                     QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    // Lock ignores the preset altogether: its name is left empty here and its applications are not
    // added to the allowed set below.
    const QString presetName = lock ? QString() : preset ? preset->name() : QStringLiteral("Quillmere only");
    auto* session = new FocusSession(goal.trimmed(), presetName, nullptr);
    // A session the store did not take still belongs to this method, so it is deleted here.
    if (!context->insert(session)) {
        delete session;
        return;
    }
    session->setResource(resource);
    session->setProgressStart(resource ? resource->progress() : 0.0);
    session->setModeRaw(lock ? QStringLiteral("lock") : QStringLiteral("soft"));
    session->setLastActiveAt(Clock::now());
    m_allowed.clear();
    if (preset && !lock) {
        for (const QString& id : preset->bundleIDs())
            m_allowed.insert(id);
    }
    ++m_sessionSerial;
    // Listeners run inside this call, before the lock controller exists, so lock() still returns
    // null for them.
    setSession(session);
    context->save();
    m_heartbeat.start();
    if (lock) {
        m_lock = new LockController(this);
        // engage() can decline, for example under Wayland. The session stays in lock mode all the
        // same, and activations are still answered as in Lock.
        m_lock->engage();
    }
    // Started last, because handleActivation() relies on the session and the allowed set. With no
    // source the session still runs, but no distraction is noticed.
    if (ActivationSource* source = activationSource()) {
        m_observer = connect(source, &ActivationSource::activated, this, &FocusEngine::handleActivation);
        source->start();
    }
}

void FocusEngine::handleActivation(const AppIdentity& app) {
    if (!m_session || app.isNull()) return;
    // The grace period covers both modes: an activation within it is neither counted nor pulled
    // back. The constructor sets it to 1970, so none applies at first.
    if (Clock::now() < m_graceUntil) return;
    if (!app.isRegular() || app.ownProcess) return;
    // Lock reacts at once and neither counts a distraction nor shows the toast.
    if (isLocked()) {
        if (!isSystemComponent(app)) reclaim();
        return;
    }
    if (app.isAllowedBy(m_allowed) || isSystemComponent(app)) return;
    // Each activation counts, so two within the delay add 2 and schedule two pull-backs. The new
    // count is not saved here; the next heartbeat or end() does that.
    m_session->setDistractions(m_session->distractions() + 1);
    // Taken out now because the timer's function runs after this call, when the activation record
    // may be gone.
    const QString name = app.displayName().isEmpty() ? QStringLiteral("that app") : app.displayName();
    const quint64 serial = m_sessionSerial;
    QTimer::singleShot(m_pullBackDelay, Qt::PreciseTimer, this, [this, serial, name] {
        // Only the session that counted the distraction pulls back: not a newer one started meanwhile.
        if (!m_session || m_sessionSerial != serial) return;
        reclaim();
        ShieldToast::shared().show(name);
    });
}

void FocusEngine::end() {
    // Kept in a local because setSession(nullptr) clears the member while the saving and the
    // wrap-up still need the session. A second call finds no session and returns.
    FocusSession* session = m_session;
    if (!session) return;
    if (m_observer) {
        disconnect(m_observer);
        m_observer = {};
        // Stopped before reclaim() below, so bringing the study window forward is not handled as
        // an activation.
        if (ActivationSource* source = activationSource()) source->stop();
    }
    m_heartbeat.stop();
    if (m_lock) {
        m_lock->disengage();
        delete m_lock;
    }
    session->setEndedAt(Clock::now());
    // Without a resource the end equals the start, so the session shows no progress.
    session->setProgressEnd(session->resource() ? session->resource()->progress() : session->progressStart());
    m_allowed.clear();
    // From here a pull-back still waiting on its timer finds no session and does nothing.
    setSession(nullptr);
    ShieldToast::shared().hide();
    if (auto* context = mainContext()) context->save();
    reclaim();
    AppState::shared().setWrapUpSession(session);
}

// The filter takes any session without an end time, a running one too, so call this before
// start().
void FocusEngine::recoverOrphanedSessions() {
    // Comes before the store check, so the window frame is restored even when there is no store.
    LockController::restoreSavedFrame();
    ModelContext* context = mainContext();
    if (!context) return;
    const auto open = context->fetch<FocusSession>(
        [](const FocusSession* s) { return !s->endedAt().has_value(); },
        [](const FocusSession* a, const FocusSession* b) { return a->startedAt() < b->startedAt(); });
    if (open.isEmpty()) return;
    for (FocusSession* s : open) {
        const QDateTime lastActive = s->lastActiveAt().value_or(s->startedAt());
        // Started at 10:00:00 with a last heartbeat at 10:24:30, a session ends at 10:24:30.
        // Without a heartbeat time it gets zero length, and a clock set back cannot put the end
        // before the start.
        s->setEndedAt(std::max(s->startedAt(), lastActive));
        s->setProgressEnd(s->resource() ? s->resource()->progress() : s->progressStart());
    }
    context->save();
    // The list is sorted by start time, so the last entry is the newest.
    AppState::shared().setWrapUpSession(open.last());
}
