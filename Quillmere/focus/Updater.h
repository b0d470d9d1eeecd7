#pragma once

#include <QObject>
#include <QString>

// What performs an update check.
class UpdaterBackend {
public:
    virtual ~UpdaterBackend() = default;
    // Runs one check; what it finds is its own to present.
    virtual void checkForUpdates() = 0;
};

// Quillmere installed from a distribution package is updated by the system's package manager: the check
// says so and looks nothing up.
class NullUpdaterBackend : public QObject, public UpdaterBackend {
    Q_OBJECT
public:
    using QObject::QObject;
    void checkForUpdates() override {
        Q_EMIT checked(QStringLiteral("Quillmere is updated by your system's package manager."));
    }

Q_SIGNALS:
    void checked(const QString& message);
};

// The one updater of the process. Every check, asked for from the menu or by the backend's own schedule,
// first asks mayPerformCheck(): while Lock holds, no check runs.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr char errorDomain[] = "Quillmere.Updater";
    static constexpr int lockedErrorCode = 1;

    static Updater& shared();

    // The veto: false with the error "Updates are paused while Lock is on." during Lock.
    bool mayPerformCheck(QString* error = nullptr) const;
    // Asks the veto, then the backend. Returns whether the check ran.
    bool checkForUpdates();
    void start() { m_started = true; }
    bool isStarted() const { return m_started; }

    UpdaterBackend* backend() const { return m_backend; }
    // Not owned; nullptr restores the null backend.
    void setBackend(UpdaterBackend* backend);
    NullUpdaterBackend* nullBackend() { return &m_null; }

Q_SIGNALS:
    void checkRefused(const QString& error);

private:
    Updater();
    NullUpdaterBackend m_null;
    UpdaterBackend* m_backend;
    bool m_started = false;
};
