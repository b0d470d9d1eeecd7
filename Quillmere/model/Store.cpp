/*
 * Keeps a graph of records in memory and mirrors it in an SQLite file. Opening a store checks an
 * existing file read-only, creates whatever tables are lacking, loads every row and hands the
 * linked records to a context. From then on reads are answered from memory, while inserts, field
 * changes and removals are noted in three pending sets that save() writes in one transaction and
 * clears after the commit. A single-shot timer calls save() after changes and again after a
 * failure. Table layout, binding and reading all follow the field list of each record schema, so
 * those steps must agree on field order. The end of the code turns error codes into wording for
 * the user and opens one shared store on first use.
 */
#include "model/Store.h"

#include "model/DataFolder.h"
#include "model/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVersionNumber>

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Creating tables, loading and saving all walk this list, so a type left out of it would get no
// table and its records would never be written.
constexpr RecordType allTypes[] = {RecordType::Resource,     RecordType::Highlight,
                                   RecordType::Snip,         RecordType::CaptureItem,
                                   RecordType::FocusSession, RecordType::WhitelistPreset};

// The enumerator's value is used directly as an array index, here and for byId[6] in Store::open,
// so the values must run from 0 without gaps.
int slot(RecordType type) {
    return static_cast<int>(type);
}

// Quoting lets a name that is also an SQL keyword serve as a table or column. The name is inserted
// as it is, so it must not contain a double quote itself.
QString quoted(const char* name) {
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// Column name of a field: scalar fields by name, to-one references as "<name>_id".
QString columnOf(const FieldInfo& f) {
    // The temporary QByteArray lives until the end of the full expression, so the pointer stays
    // valid while quoted() copies from it. A to-one field "parent" gives the column "parent_id".
    if (f.type == FieldType::ToOne) return quoted((QByteArray(f.name) + "_id").constData());
    return quoted(f.name);
}

// To-many fields have no column and are skipped by table creation, save and load alike; what the
// file holds of a relationship is the id on the to-one side.
bool isColumn(const FieldInfo& f) {
    return f.type != FieldType::ToMany;
}

QString sqlType(const FieldInfo& f) {
    switch (f.type) {
    case FieldType::Uuid:
        return QStringLiteral("TEXT PRIMARY KEY NOT NULL");
    case FieldType::Text:
        return QStringLiteral("TEXT NOT NULL");
    case FieldType::OptionalText:
        return QStringLiteral("TEXT");
    case FieldType::Date:
        return QStringLiteral("INTEGER NOT NULL");
    case FieldType::OptionalDate:
        return QStringLiteral("INTEGER");
    case FieldType::Bool:
        return QStringLiteral("INTEGER NOT NULL");
    case FieldType::Int64:
        return QStringLiteral("INTEGER NOT NULL");
    case FieldType::Double:
        // Unlike the other plain values this column has no NOT NULL: a NaN arrives as NULL and the
        // constraint would refuse the row. readField turns the NULL back into NaN.
        return QStringLiteral("REAL"); // SQLite keeps NaN as NULL
    case FieldType::TextList:
        return QStringLiteral("TEXT NOT NULL");
    case FieldType::ToOne:
        // Deferred checking lets a row name a target that is inserted later in the same
        // transaction. It has effect because Store::open turns foreign_keys on for the connection.
        return QStringLiteral("TEXT REFERENCES %1(id) DEFERRABLE INITIALLY DEFERRED")
            .arg(quoted(Record::schemaOf(f.target).name));
    case FieldType::ToMany:
        break;
    }
    return {};
}

// Rows are written and read through SQLite's own statements on the connection Qt SQL opened: the
// per-value cost of QSqlQuery would otherwise outweigh SQLite's work several times over.
sqlite3* nativeHandle(const QSqlDatabase& db) {
    // The driver hands out a QVariant holding the pointer, so the type name is compared before the
    // cast; another driver's handle gives null. The connection still belongs to Qt: the pointer
    // must not be closed here and is valid only while the database stays open.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Owns one prepared statement. If preparing fails the pointer stays null, which ok() reports, and
// finalizing null does nothing. Copying is disabled because two copies would finalize the same
// statement. Bind positions start at 1, whereas the result columns read elsewhere start at 0.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }
    // The message belongs to the connection, not to this statement, so it must be read before
    // another call on the same connection replaces it.
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    void bindText(int i, const QString& text) {
        // UTF-8, the file's own encoding: SQLite's conversion from UTF-16 would turn U+FFFF (and a
        // lone surrogate with what follows it) into other characters. A null QString is bound as the
        // empty text, never as NULL.
        const QByteArray utf8 = validUtf16(text).toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed when
        // this method returns, before the statement runs. The explicit length keeps text with
        // embedded NUL characters whole.
        sqlite3_bind_text(m_stmt, i, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void bindNull(int i) { sqlite3_bind_null(m_stmt, i); }
    void bindInt(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bindDouble(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }
    // Runs a statement that yields no rows and makes it ready for the next record. The result is
    // kept before the reset, and the bindings are cleared so that no value of one row can slip
    // into the next. A statement that returned a row would count as failed.
    bool run() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Rows are found by comparing text, so keys, references and WHERE clauses all need this same form
// without braces; a braced id would match nothing.
QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// column is the 1-based place in the statement, index the field's place in the backing data. They
// differ as soon as fields are skipped: an update of fields 2 and 5 binds them at columns 1 and 2.
void bindField(Statement& st, int column, const FieldInfo& f, const Record* r, int index) {
    const QVariant& v = r->backingData()[index];
    switch (f.type) {
    case FieldType::Uuid:
        return st.bindText(column, uuidText(v.toUuid()));
    case FieldType::Text:
        return st.bindText(column, v.toString());
    case FieldType::OptionalText:
        return v.isNull() ? st.bindNull(column) : st.bindText(column, v.toString());
    case FieldType::Date:
        // Stored as milliseconds since 1970 in UTC, so one second past the epoch is 1000. The time
        // zone is not kept: readField returns the same moment expressed in UTC.
        return st.bindInt(column, v.toDateTime().toMSecsSinceEpoch());
    case FieldType::OptionalDate:
        return v.isNull() ? st.bindNull(column) : st.bindInt(column, v.toDateTime().toMSecsSinceEpoch());
    case FieldType::Bool:
        return st.bindInt(column, v.toBool() ? 1 : 0);
    case FieldType::Int64:
        return st.bindInt(column, v.toLongLong());
    case FieldType::Double:
        return st.bindDouble(column, v.toDouble());
    // The list becomes a compact JSON array such as ["a","b"]. An empty list is written as [],
    // which satisfies the column's NOT NULL.
    case FieldType::TextList:
        return st.bindText(
            column,
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(v.toStringList())).toJson(QJsonDocument::Compact)));
    // The target comes from the record's relationship rather than from the backing value v; no
    // target is stored as NULL.
    case FieldType::ToOne: {
        const Record* target = r->toOne(index);
        return target ? st.bindText(column, uuidText(target->id())) : st.bindNull(column);
    }
    case FieldType::ToMany:
        break;
    }
}

// The order of the two calls matters: sqlite3_column_text may convert the value to UTF-8, and
// sqlite3_column_bytes then gives the length of that converted text. NULL comes back as an empty,
// non-null string.
QString columnText(sqlite3_stmt* st, int c) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    const int bytes = sqlite3_column_bytes(st, c);
    return data ? QString::fromUtf8(data, bytes) : QString(QLatin1String(""));
}

QVariant readField(const FieldInfo& f, sqlite3_stmt* st, int c) {
    // Asked before any value is fetched, because SQLite leaves the reported type undefined once a
    // fetch has converted the value.
    const bool isNull = sqlite3_column_type(st, c) == SQLITE_NULL;
    switch (f.type) {
    case FieldType::Uuid:
        return QUuid::fromString(columnText(st, c));
    case FieldType::Text:
        return columnText(st, c);
    case FieldType::OptionalText:
        return isNull ? QVariant() : QVariant(columnText(st, c));
    case FieldType::Date:
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, c), Qt::UTC);
    case FieldType::OptionalDate:
        return isNull ? QVariant()
                      : QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, c), Qt::UTC));
    case FieldType::Bool:
        return sqlite3_column_int64(st, c) != 0;
    case FieldType::Int64:
        return qint64(sqlite3_column_int64(st, c));
    case FieldType::Double:
        return isNull ? std::numeric_limits<double>::quiet_NaN() : sqlite3_column_double(st, c);
    case FieldType::TextList: {
        // Text that does not parse as a JSON array yields an empty list, and an item that is not a
        // string becomes an empty string, so a bad value here does not stop the load.
        QStringList list;
        for (const auto& item : QJsonDocument::fromJson(columnText(st, c).toUtf8()).array())
            list.append(item.toString());
        return list;
    }
    // References are not resolved here: their targets may not be loaded yet, so Store::open
    // collects the ids itself.
    case FieldType::ToOne:
    case FieldType::ToMany:
        break;
    }
    return {};
}

// Prefers the text from SQLite because openFailure looks for SQLite's own phrases in it. The
// result is never empty.
QString describe(const QSqlError& e) {
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Touches error only on failure. Store::open relies on that: a `why` that is still empty means the
// failure came from somewhere else, such as the commit.
bool exec(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = describe(q.lastError());
    return false;
}

// Qt keeps connections in one registry per process, and adding a name that is already there
// replaces the older connection. The atomic counter gives each check and each store a name of its
// own.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quillmere-store-%1").arg(counter.fetch_add(1));
}

} // namespace

// ---- ModelContext ----

ModelContext::ModelContext(QSqlDatabase db, QObject* parent) : QObject(parent), m_db(db) {
    m_autosaveTimer.setSingleShot(true);
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] {
        // A failed save starts the timer again with the retry delay, so the attempts go on until
        // one succeeds or autosave is switched off.
        if (hasChanges() && !save()) m_autosaveTimer.start(m_autosaveRetryDelay);
    });
}

// The context owns its records. Their back pointers are cleared a whole list at a time before the
// deletion, so no record of that list still points here while its neighbours are destroyed.
// Pending changes are not written: save() has to come first.
ModelContext::~ModelContext() {
    for (auto& list : m_ordered) {
        for (Record* r : list)
            r->m_context = nullptr;
        qDeleteAll(list);
        list.clear();
    }
}

// On true the context takes ownership; on false nothing has changed and the record stays with the
// caller. Null, a record that already has a context, a removed one and a duplicate id are refused.
// The id is looked up among all types, so it must be unique across tables, not just within its
// own.
bool ModelContext::insert(Record* record) {
    if (!record || record->m_context || record->m_deleted) return false;
    const QUuid id = record->id();
    for (const auto& map : m_records) {
        if (map.contains(id)) return false;
    }
    track(record);
    m_insertedSet.insert(record);
    Q_EMIT inserted(record);
    scheduleAutosave();
    return true;
}

// For records that already have a row: no inserted mark, no signal and no autosave, unlike
// insert().
void ModelContext::adopt(Record* record) {
    track(record);
}

void ModelContext::track(Record* record) {
    const int s = slot(record->recordType());
    record->m_context = this;
    m_records[s].insert(record->id(), record);
    m_ordered[s].append(record);
}

// Each changed field sets one bit, so fields 2 and 5 give 4 + 32 = 36, and save() writes just
// those columns. A record not yet saved needs no bits because its whole row will be inserted.
// To-many changes are announced but not marked, as they have no column.
void ModelContext::recordDidChange(Record* record, int field) {
    const auto& info = record->schema().fields[field];
    if (info.type != FieldType::ToMany && !m_insertedSet.contains(record))
        m_dirty[record] |= quint64(1) << field;
    Q_EMIT recordChanged(record, field);
    scheduleAutosave();
}

void ModelContext::remove(Record* record) {
    if (!record || record->m_context != this) return;
    // Deletion runs in two passes. All affected records are first detached from the context, and
    // only then are signals sent, so a slot that queries the context during removed() finds none
    // of them.
    const QList<Record*> gone = applyDeleteRules(record);
    for (Record* r : gone) {
        if (r->m_context != this) continue;
        const int s = slot(r->recordType());
        m_records[s].remove(r->id());
        m_ordered[s].removeOne(r);
        m_dirty.remove(r);
        // A record that never reached the file needs no DELETE. For the others type and id are
        // copied, since the object itself may be gone by the time save() runs.
        if (!m_insertedSet.remove(r)) m_deletedIds.append({r->recordType(), r->id()});
        r->m_context = nullptr;
        r->m_deleted = true;
    }
    // deleteLater keeps the object alive until control returns to the event loop, so slots and
    // callers further up the stack can still read it.
    for (Record* r : gone) {
        if (!r->m_deleted) continue;
        Q_EMIT removed(r);
        r->deleteLater();
    }
    scheduleAutosave();
}

bool ModelContext::hasChanges() const {
    return !m_insertedSet.isEmpty() || !m_dirty.isEmpty() || !m_deletedIds.isEmpty();
}

// Gives null for an unknown id, and for a removed record at once, even before the removal is
// saved.
Record* ModelContext::find(RecordType type, const QUuid& id) const {
    return m_records[slot(type)].value(id);
}

// The list is a copy, so the context may change while a caller walks it, but the pointers in it
// are still owned by the context. Loaded records come first, then new ones in the order of
// insertion.
QList<Record*> ModelContext::all(RecordType type) const {
    return m_ordered[slot(type)];
}

// Switching off leaves pending changes in place for an explicit save(). Switching on starts no
// timer by itself; the next change does.
void ModelContext::setAutosaveEnabled(bool enabled) {
    m_autosave = enabled;
    if (!enabled) m_autosaveTimer.stop();
}

// A running timer is left alone, so steady typing cannot push the save back for ever, and a
// waiting retry is not brought forward by new edits.
void ModelContext::scheduleAutosave() {
    // start(ms) each time: a retry after a failure must not leave its longer interval behind.
    if (m_autosave && !m_autosaveTimer.isActive()) m_autosaveTimer.start(m_autosaveDelay);
}

void ModelContext::setBusyTimeoutForTesting(int ms) {
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

// Runs the work at once when nothing is pending, otherwise after the next successful save. A
// failed save keeps it queued.
void ModelContext::afterSave(std::function<void()> work) {
    if (!work) return;
    if (!hasChanges()) {
        work();
        return;
    }
    m_afterSave.append(std::move(work));
}

void ModelContext::runAfterSave() {
    // Taken first: work may change records and ask again.
    const QList<std::function<void()>> due = std::exchange(m_afterSave, {});
    for (const auto& work : due)
        work();
}

// Writes all pending changes or none. On failure the transaction is rolled back while the pending
// sets stay as they are, so the next call attempts the same work again.
bool ModelContext::save() {
    // A new record removed again may leave nothing pending behind work that waits.
    if (!hasChanges()) {
        runAfterSave();
        return true;
    }
    QString error;
    auto fail = [&](const QString& why) {
        sqlite3* handle = nativeHandle(m_db);
        // The codes are read before the rollback, which would overwrite them. If SQLite itself
        // reports no error, SQLITE_ERROR is put in its place so that a failed save never leaves a
        // code of 0.
        m_lastErrorCode = handle ? sqlite3_errcode(handle) : SQLITE_ERROR;
        if (m_lastErrorCode == SQLITE_OK) m_lastErrorCode = SQLITE_ERROR;
        m_lastSystemError = handle ? sqlite3_system_errno(handle) : 0;
        m_db.rollback();
        m_lastError = why;
        // Tried again later, as after a failed automatic save.
        if (m_autosave) m_autosaveTimer.start(m_autosaveRetryDelay);
        Q_EMIT saveFailed(why);
        return false;
    };
    // The write lock is taken at the start, where waiting for another connection is still possible: a
    // read transaction that later wants to write fails at once when another one wrote meanwhile.
    if (QString why; !exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), &why)) return fail(why);

    // Deletes first (an id may come back in a new record), then inserts, then updates; references are
    // checked at commit, so the order between classes does not matter.
    for (const auto& [type, id] : m_deletedIds) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quoted(Record::schemaOf(type).name)));
        q.addBindValue(id.toString(QUuid::WithoutBraces));
        if (!q.exec()) return fail(describe(q.lastError()));
    }

    sqlite3* handle = nativeHandle(m_db);
    if (!handle) return fail(QStringLiteral("the SQLite connection is not available"));
    for (RecordType type : allTypes) {
        const RecordSchema& schema = Record::schemaOf(type);
        // The change mask has one bit per field in a quint64, which limits a schema to 64 fields.
        Q_ASSERT(schema.fields.size() <= 64);
        QStringList columns, marks;
        QList<int> indexes;
        for (int i = 0; i < schema.fields.size(); ++i) {
            const FieldInfo& f = schema.fields[i];
            if (!isColumn(f)) continue;
            columns << columnOf(f);
            marks << QStringLiteral("?");
            indexes << i;
        }
        // Prepared for the first new record of this type and then reused for the rest; a type
        // without new records prepares none.
        std::unique_ptr<Statement> insertStatement;
        // One update statement per set of changed fields.
        QHash<quint64, std::shared_ptr<Statement>> updateStatements;
        for (Record* r : m_ordered[slot(type)]) {
            const bool isNew = m_insertedSet.contains(r);
            // The id (field 0) is the row's key, never rewritten.
            const quint64 changed = isNew ? 0 : m_dirty.value(r) & ~quint64(1);
            // Unchanged records have no entry in m_dirty, so value() gives 0 and they are passed
            // over. The same happens when bit 0 alone was set: 1 & ~1 is 0.
            if (!isNew && !changed) continue;
            Statement* st = nullptr;
            if (isNew) {
                if (!insertStatement) {
                    insertStatement = std::make_unique<Statement>(
                        handle, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(schema.name), columns.join(QLatin1Char(',')),
                                         marks.join(QLatin1Char(','))));
                }
                st = insertStatement.get();
            } else {
                // This is a reference into the hash, so filling it also stores the statement for
                // later records with the same mask. Mask 36 gives SET with the columns of fields 2
                // and 5, then WHERE id = ?.
                std::shared_ptr<Statement>& update = updateStatements[changed];
                if (!update) {
                    QStringList assignments;
                    for (int i : indexes) {
                        if (i > 0 && (changed & (quint64(1) << i)))
                            assignments << columnOf(schema.fields[i]) + QStringLiteral(" = ?");
                    }
                    update = std::make_shared<Statement>(
                        handle, QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                                    .arg(quoted(schema.name), assignments.join(QLatin1Char(','))));
                }
                st = update.get();
            }
            if (!st->ok()) return fail(st->error());
            // This loop must pick the same fields in the same order as the statement text above,
            // or values would land in the wrong columns. With mask 36, field 2 is bound at 1,
            // field 5 at 2 and the id for the WHERE clause at 3.
            int column = 1;
            for (int i : indexes) {
                if (isNew || (i > 0 && (changed & (quint64(1) << i))))
                    bindField(*st, column++, schema.fields[i], r, i);
            }
            if (!isNew) st->bindText(column, uuidText(r->id()));
            if (!st->run()) return fail(st->error());
        }
    }

    // A reference to a row that does not exist shows up here, not at its INSERT, because the
    // checks are deferred. The pending sets are cleared only past this point.
    if (!m_db.commit()) return fail(describe(m_db.lastError()));
    m_insertedSet.clear();
    m_dirty.clear();
    m_deletedIds.clear();
    m_lastError.clear();
    m_lastErrorCode = 0;
    m_lastSystemError = 0;
    // Waiting work runs before saved() is sent and may change records again, so hasChanges() can
    // already be true when a slot receives the signal.
    runAfterSave();
    Q_EMIT saved();
    return true;
}

// ---- Store ----

Store::Store(const QString& path, const QString& connection) : m_path(path), m_connection(connection) {}

// The context holds a copy of the QSqlDatabase, and Qt wants no copies left when a connection is
// removed, so it is deleted first. Passing false fetches the connection without opening it. After
// a failed open the context is still null and deleting it does nothing.
Store::~Store() {
    delete m_context;
    m_context = nullptr;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {

// Unknown asks openFailure to work out the cause from the message and the file system; any other
// value is taken as given.
enum class OpenFailure {
    Unknown,
    IsFolder,
    NotAStore,
    Damaged,
    NewerVersion,
    OtherVersion,
    NotWritable,
    DiskFull
};

// f_bavail counts the blocks open to ordinary users, so space reserved for the superuser does not
// hide a full disk. If the query fails the disk is not reported as full.
bool folderFull(const QString& folder) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0;
}

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// What the learner is told: the file and the cause on the first line, what SQLite said on the second.
QString openFailure(const QString& path, const QString& detail, OpenFailure cause = OpenFailure::Unknown) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The first match wins: the path itself, then SQLite's wording, then the state of the disk and
    // the permissions. The folder has to be writable as well as the file, because in WAL mode
    // SQLite creates its companion files beside the store.
    if (cause == OpenFailure::Unknown) {
        if (info.isDir())
            cause = OpenFailure::IsFolder;
        else if (detail.contains(QLatin1String("file is not a database")))
            cause = OpenFailure::NotAStore;
        else if (detail.contains(QLatin1String("malformed")) || detail.contains(QLatin1String("corrupt")))
            cause = OpenFailure::Damaged;
        else if (detail.contains(QLatin1String("disk is full")) || folderFull(folder))
            cause = OpenFailure::DiskFull;
        else if (!writable(folder) || (info.exists() && !writable(path)))
            cause = OpenFailure::NotWritable;
    }
    const QString file = QStringLiteral("“%1”").arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    QString first;
    switch (cause) {
    case OpenFailure::IsFolder:
        first = file + QStringLiteral(" is a folder, not a store file.");
        break;
    case OpenFailure::NotAStore:
        first = file + QStringLiteral(" is not a Quillmere store.");
        break;
    case OpenFailure::Damaged:
        first = file + QStringLiteral(" is damaged.");
        break;
    case OpenFailure::NewerVersion:
        first = file + QStringLiteral(" was written by a newer version of Quillmere.");
        break;
    case OpenFailure::OtherVersion:
        first = file + QStringLiteral(" was written by another version of Quillmere.");
        break;
    case OpenFailure::NotWritable:
        first = QStringLiteral("The folder “%1” is not writable.").arg(QDir::toNativeSeparators(folder));
        break;
    case OpenFailure::DiskFull:
        first = QStringLiteral("The disk that holds “%1” is full.").arg(QDir::toNativeSeparators(folder));
        break;
    case OpenFailure::Unknown:
        first = file + QStringLiteral(" could not be opened.");
        break;
    }
    // simplified() folds line breaks and runs of spaces into single spaces, which keeps the detail
    // on one line. Anything longer than 300 UTF-16 units is shortened and ends in an ellipsis.
    QString second = detail.simplified();
    if (second.isEmpty()) return first;
    constexpr int maxDetail = 300;
    if (second.size() > maxDetail) second = cutAtGrapheme(second, maxDetail) + QStringLiteral("…");
    return first + QLatin1Char('\n') + second;
}

// Checks an existing file without writing to it: an SQLite database that passes the quick integrity
// check and carries our schema version. On failure error is what the learner is told.
bool validateExisting(const QString& path, QString* error) {
    const QString name = nextConnectionName();
    bool ok = false;
    {
        // The inner block exists for db and q: both must be destroyed before removeDatabase() is
        // called for their connection below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Another process may be writing or checkpointing this very moment.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(ModelContext::busyTimeoutMs));
        if (!db.open()) {
            *error = openFailure(path, describe(db.lastError()));
        } else {
            // SQLite opens files lazily, so a file that is not a database usually passes open()
            // and fails at this first query, which has to read the header.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) {
                *error = openFailure(path, describe(q.lastError()));
            } else if (q.value(0).toInt() == 0) {
                ok = true; // an empty database: ours to set up
            } else if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
                *error = openFailure(path, describe(q.lastError()));
            } else if (q.value(0).toString() != QLatin1String("ok")) {
                // quick_check answers with a single row "ok" or with one row per problem; at most
                // five of them go into the message.
                QStringList report{q.value(0).toString()};
                while (report.size() < 5 && q.next())
                    report << q.value(0).toString();
                *error = openFailure(path, report.join(QStringLiteral("; ")), OpenFailure::Damaged);
            } else if (!q.exec(QStringLiteral("SELECT value FROM Meta WHERE key = 'schemaVersion'")) ||
                       !q.next()) {
                *error = openFailure(path, QStringLiteral("no Quillmere schema version in the file"),
                                     OpenFailure::NotAStore);
            } else if (const QString version = q.value(0).toString(); version != Store::schemaVersion) {
                // Compared as numbers, part by part: 1.10 is newer than 1.9, although it sorts
                // before it as text.
                const bool newer =
                    QVersionNumber::fromString(version) > QVersionNumber::fromString(Store::schemaVersion);
                *error = openFailure(path,
                                     QStringLiteral("store version %1; this version of Quillmere reads %2")
                                         .arg(version, Store::schemaVersion),
                                     newer ? OpenFailure::NewerVersion : OpenFailure::OtherVersion);
            } else {
                ok = true;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Returns null on every failure and, when error is given, leaves the message for the user there.
std::unique_ptr<Store> Store::open(const QString& path, QString* error) {
    QString why;
    const QFileInfo info(path);
    if (info.isDir()) {
        if (error) *error = openFailure(path, QString(), OpenFailure::IsFolder);
        return nullptr;
    }
    // A missing or zero-byte file skips the check and is set up below like a new store.
    if (info.exists() && info.size() > 0 && !validateExisting(path, &why)) {
        if (error) *error = why;
        return nullptr;
    }

    const QString name = nextConnectionName();
    // Declared before db so that an early return destroys the local db first; ~Store can then
    // close and remove the connection with no copy left.
    std::unique_ptr<Store> store(new Store(path, name));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ModelContext::busyTimeoutMs));
    if (!db.open()) {
        if (error) *error = openFailure(path, describe(db.lastError()));
        return nullptr;
    }
    const bool setUp = exec(db, QStringLiteral("PRAGMA journal_mode = WAL"), &why) &&
                       exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), &why) &&
                       exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"), &why) &&
                       exec(db, QStringLiteral("BEGIN IMMEDIATE"), &why);
    if (!setUp) {
        if (error) *error = openFailure(path, why.isEmpty() ? describe(db.lastError()) : why);
        return nullptr;
    }
    // IF NOT EXISTS and OR IGNORE let the same statements run on every open: an existing store
    // keeps its tables and its recorded version.
    bool ok =
        exec(db,
             QStringLiteral("CREATE TABLE IF NOT EXISTS Meta (key TEXT PRIMARY KEY NOT NULL, value TEXT)"),
             &why) &&
        exec(db,
             QStringLiteral("INSERT OR IGNORE INTO Meta (key, value) VALUES ('schemaVersion', '%1')")
                 .arg(schemaVersion),
             &why);
    for (RecordType type : allTypes) {
        if (!ok) break;
        const RecordSchema& schema = Record::schemaOf(type);
        QStringList columns;
        for (const FieldInfo& f : schema.fields) {
            if (isColumn(f)) columns << columnOf(f) + QLatin1Char(' ') + sqlType(f);
        }
        // A table that exists is left as it is, so a field added to a schema adds no column to
        // older stores. A changed field list therefore needs a new schemaVersion, which
        // validateExisting compares.
        ok = exec(db,
                  QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                      .arg(quoted(schema.name), columns.join(QLatin1Char(','))),
                  &why);
        for (const FieldInfo& f : schema.fields) {
            if (ok && f.type == FieldType::ToOne) {
                // Deleting a row makes SQLite look for rows that still refer to it; without an
                // index on the reference column that means scanning the table. Field "parent" of
                // table "T" gets the index "T_parent" on "parent_id".
                ok = exec(db,
                          QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(quoted((QByteArray(schema.name) + "_" + f.name).constData()),
                                   quoted(schema.name), columnOf(f)),
                          &why);
            }
        }
    }
    // Creating tables is part of the transaction in SQLite, so the rollback also removes those
    // made before the failure.
    if (!ok || !db.commit()) {
        db.rollback();
        if (error) *error = openFailure(path, why.isEmpty() ? describe(db.lastError()) : why);
        return nullptr;
    }

    // Load every record; references are resolved once all classes are in memory.
    store->m_context = new ModelContext(db);
    ModelContext* context = store->m_context;
    QList<std::tuple<Record*, int, QUuid>> references;
    // Until adopt() at the end nobody else owns these records, which is why the failure paths
    // below delete them through this list.
    QList<Record*> loaded;
    // Serves the linking step, since the context knows no records until then.
    QHash<QUuid, Record*> byId[6];
    for (RecordType type : allTypes) {
        const RecordSchema& schema = Record::schemaOf(type);
        QStringList columns;
        QList<int> indexes;
        for (int i = 0; i < schema.fields.size(); ++i) {
            if (!isColumn(schema.fields[i])) continue;
            columns << columnOf(schema.fields[i]);
            indexes << i;
        }
        sqlite3* handle = nativeHandle(db);
        Statement select(
            handle,
            QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), quoted(schema.name)));
        if (!handle || !select.ok()) {
            if (error)
                *error = openFailure(path, handle ? select.error()
                                                  : QStringLiteral("the SQLite connection is not available"));
            qDeleteAll(loaded);
            return nullptr;
        }
        int rc;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            Record* r = Record::makeForLoading(type);
            // Every column is stored, so the values are built afresh rather than copied from the defaults;
            // relationship fields keep their empty backing value.
            QVariantList values(schema.fields.size());
            // c counts the selected columns and indexes[c] gives the field. If field 3 is to-many,
            // for example, column 3 holds field 4.
            for (int c = 0; c < indexes.size(); ++c) {
                const int i = indexes[c];
                const FieldInfo& f = schema.fields[i];
                if (f.type == FieldType::ToOne) {
                    if (sqlite3_column_type(select.get(), c) != SQLITE_NULL)
                        references.append({r, i, QUuid::fromString(columnText(select.get(), c))});
                } else {
                    values[i] = readField(f, select.get(), c);
                }
            }
            r->adoptBackingData(values);
            loaded.append(r);
            byId[slot(type)].insert(r->id(), r);
        }
        // The loop ends on anything but a row, and only SQLITE_DONE means the table was read to
        // its end. Otherwise the whole load is given up, so a partly read store is never handed
        // out.
        if (rc != SQLITE_DONE) {
            if (error) *error = openFailure(path, select.error());
            qDeleteAll(loaded);
            return nullptr;
        }
    }
    // Linked before the context tracks them, so loading is no change.
    for (const auto& [record, field, targetId] : references) {
        const FieldInfo& f = record->schema().fields[field];
        // An id without a loaded target leaves the reference empty and does not fail the open.
        if (Record* target = byId[slot(f.target)].value(targetId)) record->setToOne(field, target);
    }
    for (Record* r : loaded)
        context->adopt(r);
    return store;
}

QString saveFailureReason(int sqliteCode, int systemError) {
    // What the system said is the more precise where the store only saw an I/O error.
    switch (systemError) {
    case EROFS:
        return QStringLiteral("the data folder is read-only");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EACCES:
    case EPERM:
        return QStringLiteral("the data folder is not writable");
    default:
        break;
    }
    // Extended result codes carry the primary code in their low byte: 778, a failed write, becomes
    // 778 & 255 = 10, which is SQLITE_IOERR. Plain codes pass unchanged.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return QStringLiteral("the data folder is not writable");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("another program is using the store");
    case SQLITE_IOERR:
        return QStringLiteral("the disk reported an error");
    default:
        return QStringLiteral("the store reported an error");
    }
}

// Meaningful after a failed save: with both codes 0 it still returns the general text for a store
// error. Without a context the result is empty.
QString saveFailureReason(const ModelContext* context) {
    return context ? saveFailureReason(context->lastErrorCode(), context->lastSystemError()) : QString();
}

// ---- the shared container ----

namespace {
struct SharedContainer {
    std::unique_ptr<Store> store;
    QString error;
};

SharedContainer& shared() {
    // The first call opens the store and later calls get the same result, so a failed open is not
    // retried while the process runs. Initialization of a local static is thread-safe, but a Qt
    // SQL connection may be used only from the thread that created it, so the first call decides
    // which thread that is.
    static SharedContainer container = [] {
        SharedContainer c;
        c.store = Store::open(dataFolderURL() + QLatin1Char('/') + Store::fileName, &c.error);
        return c;
    }();
    return container;
}
} // namespace

// The container keeps ownership, so callers must not delete the pointer. It is null when opening
// failed, and sharedContainerError() then has the reason.
Store* sharedContainer() {
    return shared().store.get();
}

// Opens the store too if nobody has yet; the text is empty when that succeeded.
QString sharedContainerError() {
    return shared().error;
}

// Null when the store could not be opened, so callers have to check before use.
ModelContext* mainContext() {
    Store* store = sharedContainer();
    return store ? store->mainContext() : nullptr;
}
