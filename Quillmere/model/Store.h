#pragma once

#include "model/Models.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The one context of the application: an identity map over every stored record (loaded when the store
// opens), inserts, deletes with the delete rules, dirty tracking through the records' notifications, and
// saving in one transaction. Main thread only.
class ModelContext : public QObject {
    Q_OBJECT
public:
    // How soon automatic saving writes pending changes after the first one, and tries again after a
    // failed save.
    static constexpr int autosaveDelayMs = 1000;
    static constexpr int autosaveRetryDelayMs = 5000;
    // How long a save waits for another connection's write lock before it fails.
    static constexpr int busyTimeoutMs = 5000;

    ~ModelContext() override;

    // Takes ownership. Refused (false, ownership stays with the caller) when a record with the same id is
    // already known, when the record belongs to a context, or was deleted.
    bool insert(Record* record);
    // Runs the delete rules; the record and its cascade leave every query and inverse list and are
    // destroyed later (QPointer holders see null).
    void remove(Record* record);
    // Writes pending inserts, changes and deletes in one transaction; a changed record writes only the
    // fields that changed, so another connection's changes to its other fields stay. On failure
    // everything stays pending.
    bool save();
    bool hasChanges() const;
    // Runs work once the changes pending now are in the store file: at once when none are pending,
    // else after the next successful save. Never when the changes are lost (a failed save, then the end
    // of the process), so a file is removed only once no stored record can name it again.
    void afterSave(std::function<void()> work);
    QString lastError() const { return m_lastError; }
    // The SQLite result code of the last failed save (SQLITE_FULL, SQLITE_BUSY, …), 0 after a success.
    int lastErrorCode() const { return m_lastErrorCode; }
    // The system's errno behind that failure (EROFS, ENOSPC, EIO, …) when SQLite reported one, else 0.
    int lastSystemError() const { return m_lastSystemError; }

    Record* find(RecordType type, const QUuid& id) const;
    template <typename T> T* find(const QUuid& id) const {
        return static_cast<T*>(find(recordTypeOf<T>(), id));
    }

    QList<Record*> all(RecordType type) const;
    template <typename T>
    QList<T*> fetch(std::function<bool(const T*)> predicate = {},
                    std::function<bool(const T*, const T*)> lessThan = {}) const {
        QList<T*> out;
        for (Record* r : all(recordTypeOf<T>())) {
            T* t = static_cast<T*>(r);
            if (!predicate || predicate(t)) out.append(t);
        }
        if (lessThan) std::stable_sort(out.begin(), out.end(), lessThan);
        return out;
    }

    bool autosaveEnabled() const { return m_autosave; }
    void setAutosaveEnabled(bool enabled);
    void setAutosaveDelayForTesting(int ms, int retryMs = autosaveRetryDelayMs) {
        m_autosaveDelay = ms;
        m_autosaveRetryDelay = retryMs;
    }
    void setBusyTimeoutForTesting(int ms);

Q_SIGNALS:
    void inserted(Record* record);
    void removed(Record* record); // before it is destroyed
    void recordChanged(Record* record, int field);
    void saved();
    void saveFailed(const QString& error);

private:
    friend class Store;
    friend class Record;
    void recordDidChange(Record* record, int field);
    explicit ModelContext(QSqlDatabase db, QObject* parent = nullptr);
    void adopt(Record* record); // a loaded record: known, not dirty
    void track(Record* record);
    void scheduleAutosave();
    void runAfterSave();

    QSqlDatabase m_db;
    QHash<QUuid, Record*> m_records[6];
    QList<Record*> m_ordered[6]; // load/insert order per class
    QSet<Record*> m_insertedSet;
    QHash<Record*, quint64> m_dirty; // a stored record's changed fields, one bit per field index
    QList<std::pair<RecordType, QUuid>> m_deletedIds;
    QList<std::function<void()>> m_afterSave;
    QString m_lastError;
    int m_lastErrorCode = 0;
    int m_lastSystemError = 0;
    QTimer m_autosaveTimer;
    int m_autosaveDelay = autosaveDelayMs;
    int m_autosaveRetryDelay = autosaveRetryDelayMs;
    bool m_autosave = true;
};

// The store file in the data folder and its main context.
class Store : public QObject {
    Q_OBJECT
public:
    static inline const QString schemaVersion = QStringLiteral("1.0.0");
    static inline const QString fileName = QStringLiteral("Quillmere.store");

    // Opens (or creates) the store at path; on failure returns null and sets error. A file that is not an
    // SQLite database, fails the integrity check or has another schema version is left untouched.
    static std::unique_ptr<Store> open(const QString& path, QString* error);
    ~Store() override;

    ModelContext* mainContext() const { return m_context; }
    QString path() const { return m_path; }

private:
    Store(const QString& path, const QString& connection);
    QString m_path;
    QString m_connection;
    ModelContext* m_context = nullptr;
};

// Why a save failed, in the learner's words ("the disk is full"), from lastErrorCode() and, where it
// says more, lastSystemError().
QString saveFailureReason(int sqliteCode, int systemError = 0);
QString saveFailureReason(const ModelContext* context);

// The process-wide container in the data folder, opened at first use. An open failure is fatal for the
// application: sharedContainerError() says why and sharedContainer() returns null.
Store* sharedContainer();
QString sharedContainerError();
ModelContext* mainContext(); // sharedContainer()->mainContext()
