#pragma once

#include "model/Models.h"
#include "platform/AppIdentity.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class ActivationSource;
class LockController;
class FocusSession;
class Resource;
class WhitelistPreset;
enum class FocusMode;

// The focus-session engine and the lock gate. One per process.
//
// While a session runs it watches which application comes to the front. In a soft session an
// application outside the allowed set counts as a distraction and the study window is pulled back after
// a short delay, with the shield toast naming the application. In Lock the study window is pulled back
// at once from anything but a desktop component.
class FocusEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int heartbeatMs = 30000;
    static constexpr int pullBackDelayMs = 250;

    static FocusEngine& shared();

    FocusSession* session() const { return m_session; }
    // A session runs and its mode reads as lock ("lock" exactly).
    bool isLocked() const;
    QDateTime graceUntil() const { return m_graceUntil; }
    void setGraceUntil(const QDateTime& until) { m_graceUntil = until; }
    const QSet<QString>& allowed() const { return m_allowed; }
    // The kiosk while a Lock session runs.
    LockController* lock() const;

    void start(const QString& goal, WhitelistPreset* preset, Resource* resource, FocusMode mode);
    void end();
    // Closes every session left without an end time, saves once, and opens the wrap-up sheet for the
    // most recently started of them.
    void recoverOrphanedSessions();
    // The reaction to one application coming to the front.
    void handleActivation(const AppIdentity& app);

    // Desktop components that are always tolerated: greeters and screen lockers, authorisation agents,
    // panels, notification daemons, launchers, docks, screenshot tools, portals, session dialogs,
    // password prompts, on-screen keyboards and input methods (WM_CLASS, ignoring case; "x-*" matches a
    // prefix).
    static const QStringList& systemClasses();
    static bool isSystemComponent(const AppIdentity& app);

    // Seams for tests: where activations come from (not owned; nullptr restores the X11 watcher), the
    // pull-back delay, and what bringing the study window forward does.
    void setActivationSourceForTesting(ActivationSource* source);
    ActivationSource* activationSource();
    void setHeartbeatIntervalForTesting(int ms) { m_heartbeat.setInterval(ms); }
    void setPullBackDelayForTesting(int ms) { m_pullBackDelay = ms; }
    std::function<void()> reclaimFocusForTesting;

Q_SIGNALS:
    void sessionChanged();

private:
    FocusEngine();
    void setSession(FocusSession* session);
    void reclaim();

    QPointer<FocusSession> m_session;
    quint64 m_sessionSerial = 0; // tells a pending pull-back which session asked for it
    QSet<QString> m_allowed;
    QDateTime m_graceUntil;
    QTimer m_heartbeat;
    int m_pullBackDelay = pullBackDelayMs;
    ActivationSource* m_source = nullptr;
    ActivationSource* m_x11Source = nullptr;
    QMetaObject::Connection m_observer;
    QPointer<LockController> m_lock;
};
