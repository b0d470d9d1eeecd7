// labels: unit
#include "model/LiveQuery.h"
#include "model/Models.h"
#include "model/Store.h"
#include "model/Text.h"
#include "support/FailingDisk.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {

constexpr int SQLITE_FULL_CODE = 13; // sqlite3.h
// NaN differs from itself under ==, so a field holding it has to be checked with std::isnan, as
// compareFields does.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Times are built in UTC, so what a test expects does not depend on the time zone of the machine.
QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// A store file in a folder of its own.
struct StoreFile {
    // The folder is deleted with this object. Tests declare their StoreFile before the stores they
    // open from it, so the stores are closed first.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(Store::fileName); }
    // Every call opens the same path anew and gives the caller a store with a context of its own.
    // That is how a test reads back what really reached the file, or plays two programs sharing
    // it. The result is null if the open failed; the cause is then in the test log.
    std::unique_ptr<Store> open() const {
        QString error;
        auto store = Store::open(path(), &error);
        if (!store)
            qWarning("Store::open failed: %s", qPrintable(error));
        else
            store->mainContext()->setAutosaveEnabled(false);
        return store;
    }
};

// Sorting makes two lists equal whatever order their records come in. Duplicates are kept, so a
// record listed twice does not match one listed once.
QStringList idsOf(const QList<Record*>& records) {
    QStringList ids;
    for (const Record* r : records)
        ids << r->id().toString();
    ids.sort();
    return ids;
}

// Every field of a and b, by the class's schema; relationships by the ids they reach.
void compareFields(const Record* a, const Record* b) {
    // The check macros return from this function, not from the test that called it. The caller has
    // to ask QTest::currentTestFailed() before it goes on. A null b means the record was not found
    // in the second context.
    QVERIFY(b);
    // The position in this list is also the index that value(), toOne() and toMany() take. Since
    // a's schema is used to read b, both records must be of the same class.
    const QList<FieldInfo>& fields = a->schema().fields;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        const QByteArray where = QByteArray(a->schema().name) + "." + f.name;
        const QVariant x = a->value(i), y = b->value(i);
        switch (f.type) {
        case FieldType::ToOne: {
            const Record *p = a->toOne(i), *q = b->toOne(i);
            // Both ends empty is a match, one end empty is not. With both set, the ids are
            // compared, because the two records live in different contexts and their pointers
            // differ even when all is well.
            QVERIFY2(bool(p) == bool(q) && (!p || p->id() == q->id()), where);
            break;
        }
        case FieldType::ToMany:
            QVERIFY2(idsOf(a->toMany(i)) == idsOf(b->toMany(i)), where);
            break;
        case FieldType::Double: {
            const double p = x.toDouble(), q = y.toDouble();
            // Two NaNs count as equal here, though == says otherwise. Other numbers must match
            // exactly, with no tolerance, so a value rounded on its way through the file fails.
            QVERIFY2((std::isnan(p) && std::isnan(q)) || p == q,
                     where + ": " + QByteArray::number(p) + " vs " + QByteArray::number(q));
            break;
        }
        case FieldType::Date:
        case FieldType::OptionalDate:
            // An unset date must stay unset. Set dates are compared as milliseconds since the
            // epoch, so the time zone a QDateTime carries makes no difference.
            QVERIFY2(x.isNull() == y.isNull(), where);
            if (!x.isNull()) QCOMPARE(y.toDateTime().toMSecsSinceEpoch(), x.toDateTime().toMSecsSinceEpoch());
            break;
        case FieldType::OptionalText:
            // A null variant turns into an empty string, so comparing the text alone would take
            // "none" for "set, but empty". Comparing isNull() first tells the two apart.
            QVERIFY2(x.isNull() == y.isNull(), where + ": none against set");
            QCOMPARE(y.toString(), x.toString());
            break;
        default:
            QVERIFY2(x == y, where + ": " + x.toString().toUtf8() + " vs " + y.toString().toUtf8());
            break;
        }
    }
}

// Returns the record so that creation and a setter can be chained. A refusal ends the whole run
// through qFatal, since QVERIFY leaves with a plain return and cannot be used in a function that
// returns a value.
template <typename T> T* inserted(ModelContext* context, T* record) {
    if (!context->insert(record)) qFatal("insert refused");
    return record;
}

// Runs one statement over a connection apart from the store's and returns the first column of the
// first row. The result is an invalid QVariant when the file does not open, the statement fails or
// it yields no row, so a null result alone does not prove success.
QVariant scalar(const QString& path, const QString& sql) {
    QVariant out;
    {
        // The inner block ends the life of db and q before removeDatabase is called. Qt warns
        // about a connection still in use if a QSqlDatabase or QSqlQuery for it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) out = q.value(0);
        }
        db.close();
    }
    // The name has to be freed on each call, because the next call registers "probe" again.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return out;
}

} // namespace

// Qt Test runs these slots in the order they are declared. A slot whose name ends in _data fills a
// table, and the slot without that ending then runs once per row. The class holds no data: each
// test makes its own folder and store, so tests can be added, removed or reordered freely. Most
// tests follow one pattern: change records through a context, save, then open the file again and
// look at what a new context loads.
class TestStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStoreFile();
    void everyFieldSurvivesReopen();
    void identityMapAndFetch();
    void insertRefusesKnownIds();
    void deleteRulesAfterReopen();
    void deleteThenReinsertSameId();
    void failedSaveKeepsChangesPending();
    void autosaveBatchesChangesAndRetriesFailure();
    void liveQueryFollowsChanges();
    void liveQuerySortsAndKeepsStoreOrderOnTies_data();
    void liveQuerySortsAndKeepsStoreOrderOnTies();
    void damagedStoreIsRefusedUntouched_data();
    void damagedStoreIsRefusedUntouched();
    void refusedStoreNamesFolderAndCause_data();
    void refusedStoreNamesFolderAndCause();
    void textReadsBackAsShown_data();
    void textReadsBackAsShown();
    void saveWritesOnlyChangedFields();
    void opensAtTheSameMoment();
    void fullDiskSaveFailsThenRecovers();
    void failedWriteIsToldByItsCause_data();
    void failedWriteIsToldByItsCause();
};

void TestStore::freshStoreFile() {
    StoreFile file;
    // The returned store is a temporary, closed again at the end of this statement. The probes
    // below therefore look at a file that no store holds open.
    QVERIFY(file.open());
    // SQLite records WAL mode in the database file itself, so a separate connection sees it too.
    // Most other journal modes belong to one connection and could not be checked this way.
    QCOMPARE(scalar(file.path(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(
        scalar(file.path(), QStringLiteral("SELECT value FROM Meta WHERE key = 'schemaVersion'")).toString(),
        QStringLiteral("1.0.0"));
    // Opening again keeps what is there.
    QVERIFY(file.open());
}

// Fills records of all six classes with awkward values, saves, and compares them field by field
// with a second store on the same file. The first store stays open, because its records are the
// expected values.
void TestStore::everyFieldSurvivesReopen() {
    StoreFile file;
    auto store = file.open();
    QVERIFY(store);
    ModelContext* ctx = store->mainContext();

    // The title mixes non-ASCII letters, both kinds of quote and a piece of SQL. It would come
    // back changed, or break the statement, if text were pasted into SQL.
    auto* full = inserted(
        ctx, new Resource(QStringLiteral("Ünïcødé 'q' \"dq\"; DROP TABLE Resource; --"), ResourceKind::pdf));
    full->setStatusRaw(QStringLiteral("inProgress"));
    full->setUrlString(QStringLiteral("https://example.com/a?b=c#d"));
    full->setFileName(QStringLiteral("0F2E.pdf"));
    full->setYoutubeID(QString()); // present, though empty
    full->setCreatedAt(at(1700000000123));
    full->setLastOpenedAt(at(1700000999999));
    // The sum is 0.30000000000000004 as a double, not 0.3. It survives only if all 17 significant
    // digits, or the raw bits, are kept.
    full->setProgress(0.1 + 0.2);
    full->setNotes(QStringLiteral("# Notes\n\nline two\r\n\ttab"));
    // This is 2^63 - 1, far above 2^53, up to which a double holds every integer. A detour through
    // a double would change it.
    full->setPdfPageIndex(std::numeric_limits<qint64>::max());
    full->setPdfPointX(notANumber);
    full->setPdfPointY(-inf);
    full->setPdfTheme(QStringLiteral("sepia"));
    full->setMediaTime(inf);
    full->setMediaDuration(1e308);
    // The smallest positive double. Any loss of precision would turn it into 0, just as 1e308
    // above lies near the upper end of the range.
    full->setScrollFraction(5e-324);
    full->setReaderMode(false);
    auto* plain = inserted(ctx, new Resource(QStringLiteral("Defaults"), ResourceKind::web));

    auto* h1 =
        inserted(ctx, new Highlight(HighlightCategory::confusing, QStringLiteral("marked"), Anchor::page(3)));
    h1->setResource(full);
    h1->setCreatedAt(at(1600000000001));
    h1->setPdfRects(QStringLiteral("[[1.5,2,3,4]]"));
    h1->setStartOffset(-5);
    // 2^40 does not fit in 32 bits, so a column or conversion of int size would lose it. The cast
    // comes before the shift because shifting a 32-bit int by 40 is undefined.
    h1->setEndOffset(qint64(1) << 40);
    auto* h2 = inserted(ctx, new Highlight(HighlightCategory::keyIdea, QString(), std::nullopt));
    h2->setResource(full);
    h2->setAnchorValue(notANumber);
    auto* snip = inserted(ctx, new Snip(QStringLiteral("A1.png"), Anchor::time(83.9)));
    snip->setResource(full);
    snip->setOcrText(QStringLiteral("recognised\ntext"));
    snip->setOcrDone(true);

    auto* ended = inserted(ctx, new FocusSession(QStringLiteral("goal"), QStringLiteral("Deep"), full));
    ended->setResource(full);
    ended->setStartedAt(at(1500000000007));
    ended->setEndedAt(at(1500000600008));
    ended->setDistractions(7);
    ended->setProgressEnd(0.75);
    ended->setTakeaway(QStringLiteral("learnt"));
    ended->setModeRaw(QStringLiteral("lock"));
    ended->setLastActiveAt(at(1500000500009));
    // The opposite of the session above: no goal, no resource and no end, so the unset forms of a
    // date and a relationship are stored as well.
    auto* open = inserted(ctx, new FocusSession(QString(), QString(), nullptr));

    // The three captures cover the combinations of relationships: c1 has a resource and a session,
    // c2 only a session, c3 only a resource.
    auto* c1 = inserted(ctx, new CaptureItem(QStringLiteral("look up"), CaptureKind::lookup));
    c1->setResource(full);
    c1->setSession(ended);
    c1->setIsDone(true);
    c1->setContextLabel(QStringLiteral("p. 4"));
    c1->setAnchorKind(QStringLiteral("scroll"));
    c1->setAnchorValue(0.5);
    auto* c2 = inserted(ctx, new CaptureItem(QStringLiteral("loose"), CaptureKind::thought));
    c2->setSession(open);
    auto* c3 = inserted(ctx, new CaptureItem(QStringLiteral("web"), CaptureKind::thought));
    c3->setResource(plain);

    // The entries contain quotes, a comma and non-ASCII letters, which would split or garble a
    // list that was simply joined with commas.
    inserted(ctx, new WhitelistPreset(QStringLiteral("Writing"),
                                      {QStringLiteral("org.gnome.Nautilus"),
                                       QStringLiteral("a \"quoted\", comma"), QStringLiteral("ünï")}));
    inserted(ctx, new WhitelistPreset(QStringLiteral("None"), {}));
    // A list with one empty string is not an empty list. Joined to text both would be "", so this
    // preset and the one before it show whether the stored form keeps them apart.
    inserted(ctx, new WhitelistPreset(QStringLiteral("Blank"), {QString()}));

    QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    QVERIFY(!ctx->hasChanges());

    // A later change to a stored record is written too.
    plain->setTitle(QStringLiteral("Renamed"));
    QVERIFY(ctx->save());

    auto again = file.open();
    QVERIFY(again);
    ModelContext* loaded = again->mainContext();
    QVERIFY(!loaded->hasChanges());
    for (RecordType type : {RecordType::Resource, RecordType::Highlight, RecordType::Snip,
                            RecordType::CaptureItem, RecordType::FocusSession, RecordType::WhitelistPreset}) {
        const QList<Record*> before = ctx->all(type);
        // Comparing the ids first catches records that exist only in the loaded store. The loop
        // below goes through the saved records and would miss extra ones.
        QCOMPARE(idsOf(loaded->all(type)), idsOf(before));
        for (const Record* r : before) {
            compareFields(r, loaded->find(type, r->id()));
            // A failed check inside compareFields only left that function. Without this return the
            // loop would carry on and report further differences after the first.
            if (QTest::currentTestFailed()) return;
        }
    }
    const auto* back = loaded->find<Resource>(full->id());
    // The optional must hold a string, even though the string is empty. std::nullopt here would
    // mean that "present, though empty" had been lost.
    QCOMPARE(back->youtubeID(), std::optional<QString>(QString()));
    QCOMPARE(loaded->find<Resource>(plain->id())->lastOpenedAt(), std::nullopt);
    QCOMPARE(loaded->find<Resource>(plain->id())->title(), QStringLiteral("Renamed"));
    QCOMPARE(loaded->find<FocusSession>(open->id())->endedAt(), std::nullopt);
}

// Checks that a context has one object per id, whichever way it is reached: by find, through a
// relationship or through the reverse list. The first block closes its store, so the second
// context has to load everything from the file.
void TestStore::identityMapAndFetch() {
    StoreFile file;
    QUuid resourceId, captureId;
    QList<QUuid> sessionIds;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        auto* resource = inserted(ctx, new Resource(QStringLiteral("R"), ResourceKind::web));
        resourceId = resource->id();
        // The start times are out of order on purpose. sessionIds holds the sessions started at
        // 3000, 1000, 4000 and 2000, in that order, and the one at 4000 is the only one that has
        // ended.
        for (qint64 started : {3000, 1000, 4000, 2000}) {
            auto* s = inserted(ctx, new FocusSession(QString(), QString(), nullptr));
            s->setStartedAt(at(started));
            s->setResource(resource);
            if (started == 4000) s->setEndedAt(at(5000));
            sessionIds << s->id();
        }
        auto* capture = inserted(ctx, new CaptureItem(QStringLiteral("c"), CaptureKind::thought));
        capture->setResource(resource);
        capture->setSession(ctx->find<FocusSession>(sessionIds[0]));
        captureId = capture->id();
        QVERIFY(ctx->save());
    }

    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    Resource* resource = ctx->find<Resource>(resourceId);
    QVERIFY(resource);
    // QCOMPARE on pointers tests identity, not equal content: a second find must return the same
    // object, or changes made through one copy would not show in the other.
    QCOMPARE(ctx->find<Resource>(resourceId), resource);
    QCOMPARE(resource->sessions().size(), 4);
    for (FocusSession* s : resource->sessions())
        QCOMPARE(ctx->find<FocusSession>(s->id()), s);
    CaptureItem* capture = ctx->find<CaptureItem>(captureId);
    QCOMPARE(capture->resource(), resource);
    QCOMPARE(capture->session(), ctx->find<FocusSession>(sessionIds[0]));
    QVERIFY(capture->session()->captures().contains(capture));

    // The launch recovery's query: sessions not ended, oldest first.
    const QList<FocusSession*> running = ctx->fetch<FocusSession>(
        [](const FocusSession* s) { return !s->endedAt(); },
        [](const FocusSession* a, const FocusSession* b) { return a->startedAt() < b->startedAt(); });
    // The session at 4000 is filtered out because it has ended. The rest sort to 1000, 2000, 3000,
    // which are the entries 1, 3 and 0 of sessionIds.
    QCOMPARE(running.size(), 3);
    QCOMPARE(running[0], ctx->find<FocusSession>(sessionIds[1]));
    QCOMPARE(running[1], ctx->find<FocusSession>(sessionIds[3]));
    QCOMPARE(running[2], ctx->find<FocusSession>(sessionIds[0]));
    QCOMPARE(ctx->find<Resource>(QUuid::createUuid()), nullptr);
}

// Reopening the store first means the ids to be refused come from the file, not from records made
// in this context. The second half repeats the check with records that have not been saved yet.
void TestStore::insertRefusesKnownIds() {
    StoreFile file;
    QUuid resourceId, highlightId;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        resourceId = inserted(ctx, new Resource(QStringLiteral("R"), ResourceKind::web))->id();
        highlightId = inserted(ctx, new Highlight)->id();
        QVERIFY(ctx->save());
    }
    auto store = file.open();
    ModelContext* ctx = store->mainContext();

    // An object on the stack will do, because both attempts to insert it are refused. A refused
    // record stays with its caller and has no context, which is checked below.
    Resource duplicate(QStringLiteral("Copy"), ResourceKind::web);
    duplicate.setId(resourceId);
    QVERIFY(!ctx->insert(&duplicate));
    duplicate.setId(highlightId); // ids are unique across classes too
    QVERIFY(!ctx->insert(&duplicate));
    QCOMPARE(duplicate.context(), nullptr);

    // A fresh id is accepted, once.
    duplicate.setId(QUuid::createUuid());
    auto* fresh = new Resource(QStringLiteral("Fresh"), ResourceKind::web);
    QVERIFY(ctx->insert(fresh));
    QVERIFY(!ctx->insert(fresh));
    auto* twin = new Resource(QStringLiteral("Twin"), ResourceKind::web);
    twin->setId(fresh->id());
    QVERIFY(!ctx->insert(twin)); // not saved yet, still known
    // The refused record was not taken over by the context, so the test has to delete it.
    delete twin;
    QVERIFY(ctx->save());
    // The two are "R" from the file and "Fresh". The twin left nothing behind.
    QCOMPARE(ctx->all(RecordType::Resource).size(), 2);

    // A deleted record cannot come back.
    ctx->remove(fresh);
    QVERIFY(!ctx->insert(fresh));
    QVERIFY(ctx->save());
}

// Deleting a resource takes its highlights and snips with it, while sessions and captures stay and
// lose their link. The rules are checked twice: in memory right after remove(), and again from the
// file after a save.
void TestStore::deleteRulesAfterReopen() {
    StoreFile file;
    QUuid resourceId, sessionId;
    QList<QUuid> highlightIds, snipIds, captureIds;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        auto* resource = inserted(ctx, new Resource(QStringLiteral("R"), ResourceKind::pdf));
        resourceId = resource->id();
        auto* session = inserted(ctx, new FocusSession(QStringLiteral("g"), QString(), resource));
        session->setResource(resource);
        sessionId = session->id();
        for (int i = 0; i < 2; ++i) {
            auto* h = inserted(ctx, new Highlight);
            h->setResource(resource);
            highlightIds << h->id();
        }
        auto* snip = inserted(ctx, new Snip(QStringLiteral("S.png"), std::nullopt));
        snip->setResource(resource);
        snipIds << snip->id();
        for (int i = 0; i < 3; ++i) {
            auto* c = inserted(ctx, new CaptureItem(QString::number(i), CaptureKind::thought));
            c->setResource(resource);
            c->setSession(session);
            captureIds << c->id();
        }
        QVERIFY(ctx->save());
    }
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        Resource* resource = ctx->find<Resource>(resourceId);
        QVERIFY(resource);
        QCOMPARE(resource->highlights().size(), 2);
        QPointer<Highlight> highlight = resource->highlights().first();
        // The spy has to be in place before remove(), since it counts only signals sent after it
        // was made. The session and the three captures must not be among the signals.
        QSignalSpy removed(ctx, &ModelContext::removed);
        ctx->remove(resource);
        QCOMPARE(removed.count(), 4); // the resource, two highlights, the snip
        QCOMPARE(ctx->find<Resource>(resourceId), nullptr);
        QCOMPARE(ctx->find<Highlight>(highlightIds[0]), nullptr);
        QCOMPARE(ctx->find<Snip>(snipIds[0]), nullptr);
        FocusSession* session = ctx->find<FocusSession>(sessionId);
        QCOMPARE(session->resource(), nullptr);
        QCOMPARE(session->captures().size(), 3);
        for (const QUuid& id : captureIds)
            QCOMPARE(ctx->find<CaptureItem>(id)->resource(), nullptr);
        // No event loop runs in this test, so objects waiting for deleteLater() would stay alive.
        // Delivering the DeferredDelete events by hand destroys them, and the QPointer then turns
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(highlight.isNull());
        QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    }
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    QVERIFY(ctx->all(RecordType::Resource).isEmpty());
    QVERIFY(ctx->all(RecordType::Highlight).isEmpty());
    QVERIFY(ctx->all(RecordType::Snip).isEmpty());
    QCOMPARE(ctx->all(RecordType::CaptureItem).size(), 3);
    FocusSession* session = ctx->find<FocusSession>(sessionId);
    QVERIFY(session);
    QCOMPARE(session->resource(), nullptr);
    QCOMPARE(session->captures().size(), 3);
    for (const QUuid& id : captureIds)
        QCOMPARE(ctx->find<CaptureItem>(id)->resource(), nullptr);
}

// One save has to carry both the removal of a stored record and a new record with the same id. The
// file must end up with the new row, and with nothing that belonged to the old one.
void TestStore::deleteThenReinsertSameId() {
    StoreFile file;
    QUuid id;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        auto* old = inserted(ctx, new Resource(QStringLiteral("Old"), ResourceKind::web));
        inserted(ctx, new Highlight)->setResource(old);
        id = old->id();
        QVERIFY(ctx->save());

        ctx->remove(old);
        auto* fresh = new Resource(QStringLiteral("New"), ResourceKind::youtube);
        fresh->setId(id);
        // The id is free again as soon as its record has been removed, even before a save. What
        // insertRefusesKnownIds shows to be refused is the removed object itself, not a new one
        // under its id.
        QVERIFY(ctx->insert(fresh));
        QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    }
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    QCOMPARE(ctx->all(RecordType::Resource).size(), 1);
    QCOMPARE(ctx->find<Resource>(id)->title(), QStringLiteral("New"));
    // The old record's highlight was deleted with it. Had its row stayed in the file, it would now
    // point at the new resource, which has the same id.
    QVERIFY(ctx->find<Resource>(id)->highlights().isEmpty());
    QVERIFY(ctx->all(RecordType::Highlight).isEmpty());
}

void TestStore::failedSaveKeepsChangesPending() {
    StoreFile file;
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    auto* kept = inserted(ctx, new Resource(QStringLiteral("Kept"), ResourceKind::web));
    auto* doomed = inserted(ctx, new Resource(QStringLiteral("Doomed"), ResourceKind::web));
    const QUuid keptId = kept->id(), doomedId = doomed->id();
    QVERIFY(ctx->save());

    // A second connection holds the write lock; running as root, a read-only folder would not stop us.
    ctx->setBusyTimeoutForTesting(0);
    const QString lockName = QStringLiteral("locker");
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        locker.setDatabaseName(file.path());
        QVERIFY(locker.open());
        QSqlQuery q(locker);
        // In WAL mode an exclusive transaction keeps other writers out but lets readers in. It
        // makes the save below fail without touching the file.
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));

        // One pending change of each kind: an edit, a removal, an insertion and a relationship to
        // a record that is itself new. The failed save must lose none of them.
        kept->setTitle(QStringLiteral("Renamed"));
        ctx->remove(doomed);
        auto* added = inserted(ctx, new Resource(QStringLiteral("Added"), ResourceKind::web));
        inserted(ctx, new Highlight)->setResource(added);
        QSignalSpy failed(ctx, &ModelContext::saveFailed);
        QVERIFY(!ctx->save());
        QCOMPARE(failed.count(), 1);
        QVERIFY(!ctx->lastError().isEmpty());
        QVERIFY(ctx->hasChanges());

        // Ends the transaction and with it the lock. The connection must also be closed and out of
        // scope before its name is removed below.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        locker.close();
    }
    QSqlDatabase::removeDatabase(lockName);
    {
        auto other = file.open(); // what a restart now would see: nothing of the failed save
        QVERIFY(other);
        ModelContext* seen = other->mainContext();
        // The two are still "Kept" and "Doomed": neither the removal nor the insertion has reached
        // the file, not even in part.
        QCOMPARE(seen->all(RecordType::Resource).size(), 2);
        QCOMPARE(seen->find<Resource>(keptId)->title(), QStringLiteral("Kept"));
        QVERIFY(seen->find<Resource>(doomedId));
        QVERIFY(seen->all(RecordType::Highlight).isEmpty());
    }

    // Nothing is changed or set again between the two saves, so whatever this one writes was kept
    // from the failed attempt.
    QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    QVERIFY(!ctx->hasChanges());
    QVERIFY(ctx->lastError().isEmpty());
    store.reset();
    auto again = file.open();
    ModelContext* seen = again->mainContext();
    // Again two, but a different pair: "Renamed" and "Added", with "Doomed" gone.
    QCOMPARE(seen->all(RecordType::Resource).size(), 2);
    QCOMPARE(seen->find<Resource>(keptId)->title(), QStringLiteral("Renamed"));
    QCOMPARE(seen->find<Resource>(doomedId), nullptr);
    QCOMPARE(seen->all(RecordType::Highlight).size(), 1);
    QVERIFY(seen->all(RecordType::Highlight).first()->toOne(Highlight::ResourceRef));
}

void TestStore::autosaveBatchesChangesAndRetriesFailure() {
    StoreFile file;
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    ctx->setAutosaveDelayForTesting(50, 50);
    ctx->setBusyTimeoutForTesting(0);
    // StoreFile::open switches autosave off, so this test has to switch it back on. The short
    // delays set above keep the waits well inside the five seconds QTRY_VERIFY allows by default.
    ctx->setAutosaveEnabled(true);
    QSignalSpy saved(ctx, &ModelContext::saved);
    QSignalSpy failed(ctx, &ModelContext::saveFailed);

    // Changes in quick succession are written together, soon after.
    auto* resource = inserted(ctx, new Resource(QStringLiteral("A"), ResourceKind::web));
    resource->setTitle(QStringLiteral("B"));
    resource->setNotes(QStringLiteral("notes"));
    QVERIFY(ctx->hasChanges());
    // QTRY_VERIFY runs the event loop while it waits. A plain QVERIFY would give a timed save no
    // chance to happen.
    QTRY_VERIFY(!ctx->hasChanges());
    // One signal for an insertion and two edits shows that they were written together. A save per
    // change would count three.
    QCOMPARE(saved.count(), 1);
    // Read over a separate connection, so the text comes from the file and not from the context.
    // "B" and "notes" join to "Bnotes", which proves that both edits arrived.
    QCOMPARE(scalar(file.path(), QStringLiteral("SELECT title || notes FROM Resource")).toString(),
             QStringLiteral("Bnotes"));

    // A failed automatic save is tried again.
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(file.path());
        QVERIFY(locker.open());
        QSqlQuery q(locker);
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        resource->setTitle(QStringLiteral("C"));
        // At least one, not exactly one, because further attempts may fail while the lock is still
        // held.
        QTRY_VERIFY(failed.count() >= 1);
        QVERIFY(ctx->hasChanges());
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // The test does not call save() here. The pending title can only be written by the context
    // trying again on its own.
    QTRY_VERIFY(!ctx->hasChanges());
    QCOMPARE(scalar(file.path(), QStringLiteral("SELECT title FROM Resource")).toString(),
             QStringLiteral("C"));
}

void TestStore::liveQueryFollowsChanges() {
    StoreFile file;
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    // The record goes in first and gets its date afterwards. With a query already listening, that
    // makes an insertion followed by a change of the sort key, as with "d" below.
    auto make = [&](const char* title, qint64 created) {
        auto* r = inserted(ctx, new Resource(QString::fromLatin1(title), ResourceKind::web));
        r->setCreatedAt(at(created));
        return r;
    };
    Resource* a = make("a", 1000);
    Resource* b = make("b", 2000);
    Resource* c = make("c", 3000);

    LiveQuery query(
        ctx, RecordType::Resource,
        [](const Record* r) { return static_cast<const Resource*>(r)->statusRaw() != QLatin1String("done"); },
        LiveQuery::newestFirst());
    // Watches the model from here to the end of the test and fails it if the signals and the rows
    // disagree, for example when a row moves without being announced.
    QAbstractItemModelTester tester(&query, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto rows = [&] {
        QString out;
        for (const Record* r : query.records())
            out += static_cast<const Resource*>(r)->title();
        return out;
    };
    // The creation times 3000, 2000 and 1000 belong to c, b and a, so newest first gives "cba".
    QCOMPARE(rows(), QStringLiteral("cba"));

    Resource* d = make("d", 2500); // inserted, then its sort key set
    // At 2500, d belongs between c at 3000 and b at 2000, which makes it row 1.
    QCOMPARE(rows(), QStringLiteral("cdba"));
    QCOMPARE(query.data(query.index(1), LiveQuery::RecordRole).value<QObject*>(), d);

    ctx->remove(b);
    QCOMPARE(rows(), QStringLiteral("cda"));

    a->setCreatedAt(at(9000)); // sort key change moves the row
    QCOMPARE(rows(), QStringLiteral("acd"));

    QSignalSpy changed(&query, &QAbstractItemModel::dataChanged);
    c->setNotes(QStringLiteral("x")); // other fields report the row
    // The spy was made after the earlier moves, so it counts this edit alone. The order is "acd"
    // at this point, which puts c in row 1.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toModelIndex().row(), 1);

    c->setStatusRaw(QStringLiteral("done")); // leaves by its predicate field
    QCOMPARE(rows(), QStringLiteral("ad"));
    c->setStatusRaw(QStringLiteral("inProgress"));
    // Coming back, c returns to its sorted place, 3000 between 9000 and 2500, and is not added at
    // the end.
    QCOMPARE(rows(), QStringLiteral("acd"));

    inserted(ctx, new Highlight)->setResource(c); // another class does not show here
    QCOMPARE(query.rowCount(), 3);

    // A cascade removes the children from their own queries too.
    LiveQuery highlights(ctx, RecordType::Highlight, {}, LiveQuery::oldestFirst());
    QCOMPARE(highlights.rowCount(), 1);
    ctx->remove(c);
    QCOMPARE(highlights.rowCount(), 0);
    QCOMPARE(rows(), QStringLiteral("ad"));
}

void TestStore::liveQuerySortsAndKeepsStoreOrderOnTies_data() {
    // Records made in this order, each "<title><creation second>"; the rows of either order.
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("oldest");
    QTest::newRow("made in time order") << QStringList{"a1", "b2", "c3"} << "cba" << "abc";
    QTest::newRow("out of order") << QStringList{"a2", "b3", "c1", "d2"} << "badc" << "cadb";
    // Records with the same time keep the order they were made in, in both directions. Newest
    // first is therefore "def", "bc", "a" and not the reverse of "abcdef", which a simple flip of
    // the oldest-first list would give.
    QTest::newRow("ties in time order") << QStringList{"a1", "b2", "c2", "d3", "e3", "f3"} << "defbca"
                                        << "abcdef";
    QTest::newRow("all at once") << QStringList{"a5", "b5", "c5"} << "abc" << "abc";
    QTest::newRow("ties out of order") << QStringList{"a3", "b1", "c3", "d1"} << "acbd" << "bdac";
}

void TestStore::liveQuerySortsAndKeepsStoreOrderOnTies() {
    QFETCH(QStringList, made);
    QFETCH(QString, newest);
    QFETCH(QString, oldest);
    StoreFile file;
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    for (const QString& m : made) {
        auto* r = inserted(ctx, new Resource(m.left(1), ResourceKind::web));
        // The first character is the title and the rest is the time in seconds. "b2" becomes a
        // resource titled "b", created at 2000 ms.
        r->setCreatedAt(at(m.mid(1).toLongLong() * 1000));
    }
    auto titles = [](const LiveQuery& query) {
        QString out;
        for (const Record* r : query.records())
            out += static_cast<const Resource*>(r)->title();
        return out;
    };
    // These queries are made after the records, so they test the sorting of a first load. The
    // record added below tests placing a single row in a list that is already sorted.
    LiveQuery newestFirst(ctx, RecordType::Resource, {}, LiveQuery::newestFirst());
    LiveQuery oldestFirst(ctx, RecordType::Resource, {}, LiveQuery::oldestFirst());
    QCOMPARE(titles(newestFirst), newest);
    QCOMPARE(titles(oldestFirst), oldest);
    // A record made later at a tied moment goes after the ones already there.
    auto* late = inserted(ctx, new Resource(QStringLiteral("z"), ResourceKind::web));
    // The new record takes the time of the first one made. In the last data row that is 3 seconds,
    // so z must come after a and c and before b and d.
    late->setCreatedAt(at(made.first().mid(1).toLongLong() * 1000));
    const int row = int(newestFirst.records().indexOf(late));
    QVERIFY(row >= 0);
    // Each row below the late one must be strictly older. A row with an equal time there would
    // mean that the newcomer had been put ahead of a record it ties with.
    for (int i = row + 1; i < newestFirst.rowCount(); ++i)
        QVERIFY(static_cast<const Resource*>(newestFirst.recordAt(i))->createdAt() < late->createdAt());
}

void TestStore::damagedStoreIsRefusedUntouched_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("cause");    // the first line after the quoted file
    QTest::addColumn<QString>("mentions"); // a word the second line must contain, or empty
    QTest::newRow("not an SQLite file") << QStringLiteral("text") << " is not a Quillmere store."
                                        << "not a database";
    QTest::newRow("corrupted page") << QStringLiteral("corrupt") << " is damaged." << QString();
    QTest::newRow("truncated") << QStringLiteral("truncate") << " is damaged." << QString();
    QTest::newRow("another program's database")
        << QStringLiteral("foreign") << " is not a Quillmere store." << QString();
    QTest::newRow("schema version 2.0.0")
        << QStringLiteral("version") << " was written by a newer version of Quillmere."
        << "2.0.0";
}

// Prepares a file with one kind of damage, then checks three things: the open is refused, the
// message names the file and the cause, and the file keeps its bytes and its modification time.
void TestStore::damagedStoreIsRefusedUntouched() {
    QFETCH(QString, damage);
    QFETCH(QString, cause);
    QFETCH(QString, mentions);
    StoreFile file;
    const QString path = file.path();

    if (damage == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            f.write("This is a plain text file, not a database.\n");
    } else if (damage == QLatin1String("foreign")) {
        QVERIFY(scalar(path, QStringLiteral("CREATE TABLE Notes (body TEXT)")).isNull());
        // The null result above would also come from a failed CREATE TABLE. The size shows that a
        // real database was written.
        QVERIFY(QFileInfo(path).size() > 0);
    } else {
        {
            auto store = file.open();
            QVERIFY(store);
            ModelContext* ctx = store->mainContext();
            // Three hundred records with 200 characters of notes each come to at least 60,000
            // bytes, or more than 14 pages of 4096. That leaves room to damage the middle of the
            // file, and the size check below holds the test to it.
            for (int i = 0; i < 300; ++i) {
                auto* r =
                    inserted(ctx, new Resource(QStringLiteral("Resource %1").arg(i), ResourceKind::web));
                r->setNotes(QString(200, QLatin1Char('n')));
            }
            QVERIFY(ctx->save());
        }
        // SQLite removes the write-ahead log when the last connection closes cleanly. If one were
        // left, part of the data would still sit there, and the damage would not be done to the
        // complete store.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        QVERIFY(f.size() > 10 * pageSize);
        if (damage == QLatin1String("corrupt")) {
            // Scribble over the middle of the table's pages, keeping the schema page intact.
            QVERIFY(f.seek(f.size() / 2 / pageSize * pageSize));
            f.write(QByteArray(int(pageSize), '\xA5'));
        } else if (damage == QLatin1String("truncate")) {
            // Half the size plus 100 bytes does not fall on a page boundary, so the file ends in
            // the middle of a page. A file of 81,920 bytes is cut to 41,060, which is ten pages
            // and 100 bytes.
            QVERIFY(f.resize(f.size() / 2 + 100));
        } else {
            // The raw file handle is given up before SQLite opens the same file. This case leaves
            // a sound database and changes only the version it states.
            f.close();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE Meta SET value = '2.0.0' WHERE key = 'schemaVersion'")));
            q.finish();
            db.close();
        }
    }
    // Stands outside the blocks so that db and q are gone by now. For the other kinds of damage no
    // connection of this name exists, and the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));

    // An old time stamp, so any write would show.
    const QDateTime stamp = at(1600000000000);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Set after the last deliberate change, since writing to the file would bring its time up
        // to date again.
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    QString error;
    auto store = Store::open(path, &error);
    QVERIFY(!store);
    // The first line of the message must be the quoted path followed directly by the cause, which
    // is why the causes in the data start with a space.
    QCOMPARE(error.section(QLatin1Char('\n'), 0, 0), QStringLiteral("“%1”").arg(path) + cause);
    QVERIFY2(error.count(QLatin1Char('\n')) <= 1, qPrintable(error)); // a damage report stays on one line
    // section(..., 1) is everything after the first line break. A row without a word to look for
    // says nothing about the second line.
    if (!mentions.isEmpty())
        QVERIFY2(error.section(QLatin1Char('\n'), 1).contains(mentions), qPrintable(error));

    QVERIFY(original.open(QIODevice::ReadOnly));
    // Reading the file again and comparing all its bytes catches a change even where size and time
    // stay the same.
    QCOMPARE(original.readAll(), bytes);
    QCOMPARE(QFileInfo(path).size(), qint64(bytes.size()));
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), stamp);
}

// A store that cannot be opened for what is wrong with its place: the first line names the file or
// folder and the cause.
void TestStore::refusedStoreNamesFolderAndCause_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("store is a folder") << "folder";
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("full disk") << "full";
}

void TestStore::refusedStoreNamesFolderAndCause() {
    QFETCH(QString, place);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QLatin1Char('/') + Store::fileName;
    QString expected;
    // Declared after dir, so the mount object is destroyed before the temporary folder is.
    std::unique_ptr<QuillmereTest::TmpfsMount> mount;
    if (place == QLatin1String("folder")) {
        // Makes a folder with the very name the store file should have.
        QVERIFY(QDir().mkpath(path));
        expected = QStringLiteral("“%1” is a folder, not a store file.").arg(path);
    } else {
        mount = std::make_unique<QuillmereTest::TmpfsMount>(folder, 256);
        // Mounting may not be possible on every machine. The row is then skipped with the reason
        // and does not count as failed.
        if (!mount->isMounted()) QSKIP(qPrintable(mount->reason()));
        if (place == QLatin1String("read-only")) {
            QVERIFY(mount->setReadOnly(true));
            expected = QStringLiteral("The folder “%1” is not writable.").arg(folder);
        } else {
            // The disk is filled before the first open, so there is no room to create the store at
            // all. fullDiskSaveFailsThenRecovers covers a disk that fills up later.
            QVERIFY(mount->fill());
            expected = QStringLiteral("The disk that holds “%1” is full.").arg(folder);
        }
    }
    QString error;
    QVERIFY(!Store::open(path, &error));
    QCOMPARE(error.section(QLatin1Char('\n'), 0, 0), expected);
}

// What a record is given is what it holds and what comes back from the file: text made valid once
// (a lone surrogate becomes U+FFFD), everything else exactly.
void TestStore::textReadsBackAsShown_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept");
    // Together the two units form one character, U+1F600. Either of them alone is not valid UTF-16
    // and cannot be written as UTF-8.
    const QChar high(0xD83D), low(0xDE00), replacement(QChar::ReplacementCharacter);
    QTest::newRow("lone high surrogate before x") << QString(high) + "x" << QString(replacement) + "x";
    QTest::newRow("lone low surrogate") << "a" + QString(low) + "b"
                                        << "a" + QString(replacement) + "b";
    QTest::newRow("high surrogate at the end") << "end" + QString(high) << "end" + QString(replacement);
    QTest::newRow("pair kept") << QString(high) + QString(low) << QString(high) + QString(low);
    // U+FFFF is not assigned to a character, yet it is a valid code point with a UTF-8 form. It
    // must stay as it is and not be replaced like a lone surrogate.
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) + "z" << QString(QChar(0xFFFF)) + "z";
    // The length is passed because the text would otherwise end at the NUL, leaving only "a".
    QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << QString::fromUtf16(u"a\u0000b", 3);
    QTest::newRow("CRLF") << "one\r\ntwo\r"
                          << "one\r\ntwo\r";
    // QString compares code unit by code unit, so dropping a joiner or normalising an accent would
    // make this row fail.
    const QString family = QString::fromUtf8("👩‍👩‍👧 🇩🇪 é");
    QTest::newRow("emoji sequences and combining marks") << family << family;
}

// Sends the same text through the constructor, a setter and a string list, then through both an
// insertion and an update of a stored row.
void TestStore::textReadsBackAsShown() {
    QFETCH(QString, given);
    QFETCH(QString, kept);
    StoreFile file;
    QUuid id, presetId;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        auto* r = inserted(ctx, new Resource(given, ResourceKind::web));
        r->setNotes(given);
        auto* preset = inserted(ctx, new WhitelistPreset);
        preset->setBundleIDs({given});
        // Checked before any save: the text is made valid when the record receives it. Otherwise
        // the title on screen would change after the next start.
        QCOMPARE(r->title(), kept); // shown as it is stored
        QVERIFY(ctx->save());
        r->setNotes(QStringLiteral("changed ") + given); // the update path too
        QVERIFY(ctx->save());
        id = r->id();
        presetId = preset->id();
    }
    auto store = file.open();
    Resource* r = store->mainContext()->find<Resource>(id);
    QVERIFY(r);
    QCOMPARE(r->title(), kept);
    QCOMPARE(r->notes(), QStringLiteral("changed ") + kept);
    QCOMPARE(store->mainContext()->find<WhitelistPreset>(presetId)->bundleIDs(), QStringList{kept});
}

// Two contexts on one file, each with its own copy: a save writes only the fields it changed, so the
// other's stale copy cannot overwrite them.
void TestStore::saveWritesOnlyChangedFields() {
    StoreFile file;
    QUuid resourceId, highlightId;
    {
        auto store = file.open();
        ModelContext* ctx = store->mainContext();
        auto* r = inserted(ctx, new Resource(QStringLiteral("Title"), ResourceKind::pdf));
        r->setNotes(QStringLiteral("old notes"));
        auto* h = inserted(ctx, new Highlight);
        h->setText(QStringLiteral("old text"));
        QVERIFY(ctx->save());
        resourceId = r->id();
        highlightId = h->id();
    }
    // Both stores load before either changes anything, so each holds the old values of what the
    // other is about to write.
    auto first = file.open(), second = file.open();
    Resource* a = first->mainContext()->find<Resource>(resourceId);
    Resource* b = second->mainContext()->find<Resource>(resourceId);
    a->setNotes(QStringLiteral("300 KB of pasted notes"));
    a->setProgress(0.5);
    QVERIFY(first->mainContext()->save());
    b->setTitle(QStringLiteral("Renamed elsewhere"));
    b->setLastOpenedAt(at(1700000000000));
    // A relationship set in one copy, a field of the same record changed in the other.
    second->mainContext()->find<Highlight>(highlightId)->setResource(b);
    first->mainContext()->find<Highlight>(highlightId)->setText(QStringLiteral("new text"));
    // This context still has "old notes" in memory. Writing whole rows would put them back over
    // the notes that the first store has just saved.
    QVERIFY(second->mainContext()->save());
    // The same the other way round: this copy of the highlight has no resource, and writing that
    // along with the text would undo the link set by the second store.
    QVERIFY(first->mainContext()->save());
    first.reset();
    second.reset();

    auto seen = file.open();
    Resource* r = seen->mainContext()->find<Resource>(resourceId);
    QCOMPARE(r->notes(), QStringLiteral("300 KB of pasted notes"));
    QCOMPARE(r->progress(), 0.5);
    QCOMPARE(r->title(), QStringLiteral("Renamed elsewhere"));
    QCOMPARE(r->lastOpenedAt(), std::optional<QDateTime>(at(1700000000000)));
    Highlight* h = seen->mainContext()->find<Highlight>(highlightId);
    QCOMPARE(h->text(), QStringLiteral("new text"));
    QCOMPARE(h->resource(), r);
}

// Launches that open the store while another process holds it open and saves wait their turn
// instead of failing with "database is locked".
void TestStore::opensAtTheSameMoment() {
    StoreFile file;
    auto store = file.open();
    ModelContext* ctx = store->mainContext();
    auto* r = inserted(ctx, new Resource(QStringLiteral("Busy"), ResourceKind::web));
    QVERIFY(ctx->save());
    for (int round = 0; round < 3; ++round) {
        QList<QProcess*> openers;
        for (int i = 0; i < 8; ++i) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The variable makes main() take its other branch, so the test program started below
            // opens this store once and exits instead of running the tests.
            env.insert(QStringLiteral("TST_STORE_OPEN"), file.path());
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            openers << p;
        }
        // Meanwhile this process keeps writing, each save a write transaction of its own.
        QElapsedTimer busy;
        busy.start();
        // The children start up while this loop writes, so their opens fall between and during its
        // saves. Neither side may fail: a save is checked here, an open by its exit code below.
        while (busy.elapsed() < 300) {
            // The letter follows the clock, for example "b" at 27 ms, which gives the saves new
            // text to write.
            r->setNotes(QString(20000, QLatin1Char('a' + char(busy.elapsed() % 26))));
            QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
        }
        for (QProcess* p : openers) {
            QVERIFY(p->waitForFinished(30000));
            // The exit code is 0 when the child could open the store. If not, the cause it printed
            // becomes the failure message here.
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            delete p;
        }
    }
}

// A full disk: the save fails as a full disk, everything stays pending, and the next save once
// there is room writes it all.
void TestStore::fullDiskSaveFailsThenRecovers() {
    QTemporaryDir dir;
    QuillmereTest::TmpfsMount disk(dir.filePath(QStringLiteral("disk")), 1024);
    if (!disk.isMounted()) QSKIP(qPrintable(disk.reason()));
    const QString path = disk.folder() + QLatin1Char('/') + Store::fileName;
    QString error;
    auto store = Store::open(path, &error);
    QVERIFY2(store, qPrintable(error));
    ModelContext* ctx = store->mainContext();
    // The store is opened directly and not through StoreFile, which would have switched autosave
    // off.
    ctx->setAutosaveEnabled(false);
    auto* r = inserted(ctx, new Resource(QStringLiteral("Notes"), ResourceKind::web));
    QVERIFY(ctx->save());
    QVERIFY(disk.fill());
    // 307,200 characters do not fit in the space the file already has, so the save needs new room
    // on the full disk.
    const QString pasted = QString(300 * 1024, QLatin1Char('p'));
    r->setNotes(pasted);
    for (int i = 0; i < 10; ++i)
        inserted(ctx, new Highlight)->setResource(r);
    QVERIFY(!ctx->save());
    // SQLite's extended codes carry the basic code in their lowest byte. An extended code of 266,
    // for instance, gives 266 & 0xff = 10. The mask makes the check hold for either form.
    QCOMPARE(ctx->lastErrorCode() & 0xff, SQLITE_FULL_CODE);
    QCOMPARE(saveFailureReason(ctx->lastErrorCode()), QStringLiteral("the disk is full"));
    QVERIFY(ctx->hasChanges());
    disk.makeRoom();
    QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    // A save that succeeds clears the code of the failed one before it.
    QCOMPARE(ctx->lastErrorCode(), 0);
    const QUuid id = r->id();
    store.reset();
    auto again = Store::open(path, &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->mainContext()->find<Resource>(id)->notes(), pasted);
    // All ten highlights have to be there as well as the notes, so the second save wrote the whole
    // set and not just the part that had failed.
    QCOMPARE(again->mainContext()->find<Resource>(id)->highlights().size(), 10);
}

// A write the system refuses: the learner is told why in its own terms, and the next save once the disk
// works again writes everything.
void TestStore::failedWriteIsToldByItsCause_data() {
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << EROFS << "the data folder is read-only";
    QTest::newRow("input/output error") << EIO << "the disk reported an error";
    QTest::newRow("no space") << ENOSPC << "the disk is full";
}

void TestStore::failedWriteIsToldByItsCause() {
    QFETCH(int, systemError);
    QFETCH(QString, reason);
    // Declared first, so it is destroyed last, after the stores that write to the disk have been
    // closed.
    QuillmereTest::FailingDisk disk;
    StoreFile file;
    auto store = file.open();
    QVERIFY(store);
    ModelContext* ctx = store->mainContext();
    auto* r = inserted(ctx, new Resource(QStringLiteral("Notes"), ResourceKind::web));
    QVERIFY(ctx->save());
    r->setNotes(QString(64 * 1024, QLatin1Char('n')));
    // The failure starts after the store has been opened and saved once, so it hits the saving of
    // a change and not the opening.
    disk.failWritesWith(systemError);
    QVERIFY(!ctx->save());
    // This form takes the context and not just a code, as the one in the full-disk test does. The
    // three rows tell the cause by the system's error number.
    QCOMPARE(saveFailureReason(ctx), reason);
    QVERIFY(ctx->hasChanges());
    // Zero ends the failures. The save after it has to write the notes without their being set
    // again.
    disk.failWritesWith(0);
    QVERIFY2(ctx->save(), qPrintable(ctx->lastError()));
    QCOMPARE(ctx->lastSystemError(), 0);
    const QUuid id = r->id();
    store.reset();
    auto again = file.open();
    QVERIFY(again);
    QCOMPARE(again->mainContext()->find<Resource>(id)->notes().size(), 64 * 1024);
}

int main(int argc, char** argv) {
    // A child that opens the store named in TST_STORE_OPEN once and says whether it could.
    if (qEnvironmentVariableIsSet("TST_STORE_OPEN")) {
        // The child leaves before isolateEnvironment() is called. It already starts with the
        // environment its parent passed on.
        QCoreApplication app(argc, argv);
        QString error;
        auto store = Store::open(qEnvironmentVariable("TST_STORE_OPEN"), &error);
        if (!store) std::fprintf(stderr, "%s\n", qPrintable(error));
        // The exit code is the child's whole answer to opensAtTheSameMoment, with the cause on
        // standard error.
        return store ? 0 : 1;
    }
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    TestStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_store.moc"
