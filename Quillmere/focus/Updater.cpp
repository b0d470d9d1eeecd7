/*
 * Passes each update check through the lock veto before the backend sees it; a refused check emits
 * checkRefused() with the reason instead.
 */
#include "focus/Updater.h"

#include "focus/FocusEngine.h"

Updater& Updater::shared() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static Updater* updater = new Updater;
    return *updater;
}

Updater::Updater() : m_backend(&m_null) {}

void Updater::setBackend(UpdaterBackend* backend) {
    m_backend = backend ? backend : &m_null;
}

bool Updater::mayPerformCheck(QString* error) const {
    if (!FocusEngine::shared().isLocked()) return true;
    if (error) *error = QStringLiteral("Updates are paused while Lock is on.");
    return false;
}

bool Updater::checkForUpdates() {
    QString error;
    if (!mayPerformCheck(&error)) {
        Q_EMIT checkRefused(error);
        return false;
    }
    m_backend->checkForUpdates();
    return true;
}
