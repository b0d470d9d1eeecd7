#include "focus/FocusEngine.h"

#include "app/AppState.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"

FocusEngine& FocusEngine::shared() {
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
        m_session->setLastActiveAt(Clock::now());
        if (auto* context = mainContext()) context->save();
    });
}

bool FocusEngine::isLocked() const {
    return m_session && fromRaw<FocusMode>(m_session->modeRaw()) == FocusMode::lock;
}

void FocusEngine::setSession(FocusSession* session) {
    if (m_session == session) return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void FocusEngine::start(const QString& goal, WhitelistPreset* preset, Resource* resource, FocusMode mode) {
    ModelContext* context = mainContext();
    if (!context || m_session) return;
    auto* session = new FocusSession(goal, preset ? preset->name() : QString(), resource);
    if (!context->insert(session)) {
        delete session;
        return;
    }
    session->setResource(resource);
    session->setModeRaw(rawValue(mode));
    session->setLastActiveAt(Clock::now());
    m_allowed.clear();
    if (preset && mode == FocusMode::softShield) {
        for (const QString& id : preset->bundleIDs())
            m_allowed.insert(id);
    }
    setSession(session);
    context->save();
    m_heartbeat.start();
}

void FocusEngine::end() {
    FocusSession* session = m_session;
    if (!session) return;
    m_heartbeat.stop();
    session->setEndedAt(Clock::now());
    session->setProgressEnd(session->resource() ? session->resource()->progress() : session->progressStart());
    m_allowed.clear();
    setSession(nullptr);
    if (auto* context = mainContext()) context->save();
    Q_EMIT AppState::shared().raiseWindowRequested();
    AppState::shared().setWrapUpSession(session);
}

void FocusEngine::recoverOrphanedSessions() {
    ModelContext* context = mainContext();
    if (!context) return;
    const auto open = context->fetch<FocusSession>(
        [](const FocusSession* s) { return !s->endedAt().has_value(); },
        [](const FocusSession* a, const FocusSession* b) { return a->startedAt() < b->startedAt(); });
    if (open.isEmpty()) return;
    for (FocusSession* s : open) {
        const QDateTime lastActive = s->lastActiveAt().value_or(s->startedAt());
        s->setEndedAt(std::max(s->startedAt(), lastActive));
        s->setProgressEnd(s->resource() ? s->resource()->progress() : s->progressStart());
    }
    context->save();
    AppState::shared().setWrapUpSession(open.last());
}
