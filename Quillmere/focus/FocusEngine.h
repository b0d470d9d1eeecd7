#pragma once

#include "model/Models.h"
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

class FocusSession;
class Resource;
class WhitelistPreset;
enum class FocusMode;

// The focus-session engine and the lock gate. One per process.
class FocusEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int heartbeatMs = 30000;

    static FocusEngine& shared();

    FocusSession* session() const { return m_session; }
    // A session runs and its mode reads as lock ("lock" exactly).
    bool isLocked() const;
    QDateTime graceUntil() const { return m_graceUntil; }
    void setGraceUntil(const QDateTime& until) { m_graceUntil = until; }
    const QSet<QString>& allowed() const { return m_allowed; }

    void start(const QString& goal, WhitelistPreset* preset, Resource* resource, FocusMode mode);
    void end();
    // Closes every session left without an end time, saves once, and opens the wrap-up sheet for the
    // most recently started of them.
    void recoverOrphanedSessions();

    void setHeartbeatIntervalForTesting(int ms) { m_heartbeat.setInterval(ms); }

Q_SIGNALS:
    void sessionChanged();

private:
    FocusEngine();
    void setSession(FocusSession* session);

    QPointer<FocusSession> m_session;
    QSet<QString> m_allowed;
    QDateTime m_graceUntil;
    QTimer m_heartbeat;
};
