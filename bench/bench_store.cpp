// The store against plain SQLite: one save of 10,000 new resources, and the open of a store of
// 100,000 records of all six classes. Prints the times and the ratios (the goal is below 2x).
#include "model/Models.h"
#include "model/Store.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int savedResources = 10000;
constexpr int runs = 5;

// One set of values for both savers. rawSave binds every field, while storeSave passes the kind as
// a constant and does not set theme, pointY or readerMode.
struct ResourceRow {
    QString id, title, kind, status, url, notes, theme;
    // createdAt is in milliseconds since the epoch, the form rawSave binds directly and storeSave
    // turns into a QDateTime.
    qint64 createdAt, page;
    double progress, pointX, pointY, mediaTime, mediaDuration, scroll;
    bool readerMode;
};

// Runs before any clock starts, so making UUIDs and formatting strings costs neither side. Row
// 350, for example, gets page 50 (350 % 300), progress 0.5 and media time 525.
std::vector<ResourceRow> makeRows(int count) {
    std::vector<ResourceRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The values are matched to the fields by position, so a change in the order of
        // ResourceRow's members must be repeated here.
        rows.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces),
                        QStringLiteral("Resource number %1 with a title of usual length").arg(i),
                        QStringLiteral("web"), QStringLiteral("toStudy"),
                        QStringLiteral("https://example.com/articles/%1?ref=feed").arg(i),
                        QStringLiteral("Some notes for %1, a line or two of Markdown.\n\n- point").arg(i),
                        QStringLiteral("auto"), 1700000000000 + i, i % 300, (i % 100) / 100.0, 12.5, -1,
                        i * 1.5, 3600, 0.25, true});
    }
    return rows;
}

// The fastest run is the one least disturbed by other work on the machine. The list must not be
// empty, or the end iterator would be dereferenced.
double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Accepts the success codes of exec and prepare (OK) and of step (ROW, DONE), so one helper serves
// them all. Anything else ends the program with SQLite's own message.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The statement text doubles as the label of an error. With no callback, result rows are
// discarded.
void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// WAL mode is stored in the database file, but foreign_keys and synchronous belong to the
// connection and have to be set on every open.
sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, "PRAGMA foreign_keys = ON");
    exec(db, "PRAGMA synchronous = NORMAL");
    return db;
}

// The index counts from 1, as in SQLite. SQLITE_TRANSIENT makes SQLite take its own copy, which is
// needed because utf8 is destroyed on return, before the statement is stepped.
void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// One save through the store: the milliseconds of save() alone.
double storeSave(const std::vector<ResourceRow>& rows) {
    // Each run gets an empty database, as the same rows with the same ids are saved again every
    // time. The directory is declared before the store, so it is removed after the store is gone.
    QTemporaryDir dir;
    QString error;
    auto store = Store::open(dir.filePath(Store::fileName), &error);
    if (!store) qFatal("%s", qPrintable(error));
    ModelContext* ctx = store->mainContext();
    // Keeps the inserted objects waiting for the timed save() instead of an earlier automatic one.
    ctx->setAutosaveEnabled(false);
    for (const ResourceRow& row : rows) {
        auto* r = new Resource(row.title, ResourceKind::web);
        // The id from the row takes the place of the object's own, so both sides write the same
        // keys.
        r->setId(QUuid::fromString(row.id));
        r->setStatusRaw(row.status);
        r->setUrlString(row.url);
        r->setCreatedAt(QDateTime::fromMSecsSinceEpoch(row.createdAt, Qt::UTC));
        r->setProgress(row.progress);
        r->setNotes(row.notes);
        r->setPdfPageIndex(row.page);
        r->setPdfPointX(row.pointX);
        r->setMediaTime(row.mediaTime);
        r->setMediaDuration(row.mediaDuration);
        r->setScrollFraction(row.scroll);
        ctx->insert(r);
    }
    // The clock starts after the objects are built and inserted. rawSave, by contrast, counts its
    // binding, because there it is part of the writing.
    QElapsedTimer timer;
    timer.start();
    if (!ctx->save()) qFatal("save failed: %s", qPrintable(ctx->lastError()));
    return timer.nsecsElapsed() / 1e6;
}

// The same rows with prepared statements in one transaction, into the same schema.
double rawSave(const std::vector<ResourceRow>& rows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Store::fileName);
    {
        QString error;
        if (!Store::open(path, &error)) qFatal("%s", qPrintable(error)); // the schema, then closed
    }
    sqlite3* db = openRaw(path);
    QElapsedTimer timer;
    timer.start();
    // Without an explicit transaction each INSERT would commit by itself, and the comparison with
    // a single save() would be lost.
    exec(db, "BEGIN");
    sqlite3_stmt* s = nullptr;
    // Prepared once and reused for all rows. The bind indexes below follow this column list, so
    // index 12 is pdfPageIndex and index 19 is readerMode. A new column needs a placeholder and a
    // bind as well.
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO Resource (id,title,kindRaw,statusRaw,urlString,fileName,youtubeID,createdAt,"
              "lastOpenedAt,progress,notes,pdfPageIndex,pdfPointX,pdfPointY,pdfTheme,mediaTime,"
              "mediaDuration,scrollFraction,readerMode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              -1, &s, nullptr),
          db, "prepare");
    for (const ResourceRow& row : rows) {
        bindText(s, 1, row.id);
        bindText(s, 2, row.title);
        bindText(s, 3, row.kind);
        bindText(s, 4, row.status);
        bindText(s, 5, row.url);
        // Indexes 6, 7 and 9 are fileName, youtubeID and lastOpenedAt, which a new web resource
        // leaves empty.
        sqlite3_bind_null(s, 6);
        sqlite3_bind_null(s, 7);
        sqlite3_bind_int64(s, 8, row.createdAt);
        sqlite3_bind_null(s, 9);
        sqlite3_bind_double(s, 10, row.progress);
        bindText(s, 11, row.notes);
        sqlite3_bind_int64(s, 12, row.page);
        sqlite3_bind_double(s, 13, row.pointX);
        sqlite3_bind_double(s, 14, row.pointY);
        bindText(s, 15, row.theme);
        sqlite3_bind_double(s, 16, row.mediaTime);
        sqlite3_bind_double(s, 17, row.mediaDuration);
        sqlite3_bind_double(s, 18, row.scroll);
        sqlite3_bind_int(s, 19, row.readerMode ? 1 : 0);
        check(sqlite3_step(s), db, "insert");
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, so every index has to be bound for each row, nulls included.
        sqlite3_reset(s);
    }
    // Finalized before the close below, since sqlite3_close() refuses a connection that still has
    // open statements.
    sqlite3_finalize(s);
    exec(db, "COMMIT");
    // Read after COMMIT, which belongs to the save, and before the close, which may checkpoint the
    // WAL.
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// A store of 100,000 records: 9,900 resources, each with 4 highlights, 1 snip, 2 captures and a
// session (with a capture of its own), and 1,000 presets.
void makeLargeStore(const QString& path) {
    QString error;
    auto store = Store::open(path, &error);
    if (!store) qFatal("%s", qPrintable(error));
    ModelContext* ctx = store->mainContext();
    ctx->setAutosaveEnabled(false);
    // Each pass makes 10 records: a resource, a session, 4 highlights, a snip and 3 captures.
    // 9,900 passes give 99,000, and the presets bring it to 100,000.
    for (int i = 0; i < 9900; ++i) {
        // Every third resource is a PDF, starting with 0: 3,300 PDFs and 6,600 web pages.
        auto* r =
            new Resource(QStringLiteral("Resource %1").arg(i), i % 3 ? ResourceKind::web : ResourceKind::pdf);
        ctx->insert(r);
        r->setUrlString(QStringLiteral("https://example.com/%1").arg(i));
        r->setNotes(QStringLiteral("notes of resource %1").arg(i));
        auto* session = new FocusSession(QStringLiteral("goal %1").arg(i), QStringLiteral("Deep"), r);
        ctx->insert(session);
        session->setResource(r);
        session->setEndedAt(QDateTime::currentDateTimeUtc());
        for (int h = 0; h < 4; ++h) {
            auto* highlight = new Highlight(HighlightCategory::keyIdea,
                                            QStringLiteral("marked text %1").arg(h), Anchor::page(h));
            ctx->insert(highlight);
            highlight->setResource(r);
            highlight->setPdfRects(QStringLiteral("[[10,20,300,14]]"));
        }
        auto* snip =
            new Snip(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"),
                     Anchor::time(i));
        ctx->insert(snip);
        snip->setResource(r);
        for (int c = 0; c < 3; ++c) {
            auto* capture = new CaptureItem(QStringLiteral("capture %1").arg(c), CaptureKind::thought);
            ctx->insert(capture);
            // Captures 0 and 1 hang on the resource and capture 2 on the session, so both kinds of
            // link are in the file.
            if (c < 2)
                capture->setResource(r);
            else
                capture->setSession(session);
        }
    }
    for (int i = 0; i < 1000; ++i)
        ctx->insert(new WhitelistPreset(QStringLiteral("Preset %1").arg(i),
                                        {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("firefox")}));
    // Everything goes out in one save, and the store is destroyed on return, before the first
    // timed open.
    if (!ctx->save()) qFatal("save failed: %s", qPrintable(ctx->lastError()));
}

// The types are listed by hand. A new record class has to be added here and to the table list in
// rawOpen, or the two printed counts no longer cover the same data.
qsizetype countRecords(ModelContext* ctx) {
    qsizetype n = 0;
    for (RecordType t : {RecordType::Resource, RecordType::Highlight, RecordType::Snip,
                         RecordType::CaptureItem, RecordType::FocusSession, RecordType::WhitelistPreset})
        n += ctx->all(t).size();
    return n;
}

double storeOpen(const QString& path, qsizetype* records) {
    QElapsedTimer timer;
    timer.start();
    QString error;
    auto store = Store::open(path, &error);
    // Taken before the count, so only Store::open is measured. Closing the store on return is not
    // measured either.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!store) qFatal("%s", qPrintable(error));
    *records = countRecords(store->mainContext());
    return ms;
}

// type holds SQLite's column type and tells which of the other fields was filled. A NULL fills
// none of them.
struct Cell {
    int type;
    sqlite3_int64 i;
    double d;
    std::string text;
};

// Every column of every row of the six tables, copied out.
double rawOpen(const QString& path, qsizetype* rows, bool withQuickCheck) {
    // Unlike in rawSave, opening the connection is inside the clock, because storeOpen is measured
    // from a closed file too.
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = openRaw(path);
    // The rows of the result are discarded; the check is run for the time it takes.
    if (withQuickCheck) exec(db, "PRAGMA quick_check");
    std::vector<std::vector<Cell>> out;
    // Room for more than the 100,000 rows expected, so the outer vector does not reallocate while
    // being timed.
    out.reserve(110000);
    for (const char* table :
         {"Resource", "Highlight", "Snip", "CaptureItem", "FocusSession", "WhitelistPreset"}) {
        sqlite3_stmt* s = nullptr;
        // A table name cannot be a bound parameter, so it is joined into the text; the names come
        // from the fixed list above.
        check(sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &s, nullptr), db,
              table);
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<Cell> row(columns);
            for (int c = 0; c < columns; ++c) {
                Cell& cell = row[c];
                // Asked before the value is fetched, as a conversion by a column function can make
                // the reported type undefined. Text is copied into the cell because SQLite's
                // pointer is only valid until the next step.
                cell.type = sqlite3_column_type(s, c);
                if (cell.type == SQLITE_INTEGER)
                    cell.i = sqlite3_column_int64(s, c);
                else if (cell.type == SQLITE_FLOAT)
                    cell.d = sqlite3_column_double(s, c);
                else if (cell.type == SQLITE_TEXT)
                    cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                     sqlite3_column_bytes(s, c));
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    *rows = qsizetype(out.size());
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);

    const std::vector<ResourceRow> rows = makeRows(savedResources);
    std::vector<double> store, raw;
    // The two sides take turns, so a slow spell of the machine is likely to touch both instead of
    // one.
    for (int i = 0; i < runs; ++i) {
        store.push_back(storeSave(rows));
        raw.push_back(rawSave(rows));
    }
    const double s = best(store), r = best(raw);
    // A precision set in the stream stays in force, so it goes to 2 for the ratio and back to 1
    // for the times that follow.
    out << "save of " << savedResources << " new resources in one save (best of " << runs << "):\n"
        << "  store " << s << " ms, plain SQLite " << r << " ms, ratio " << qSetRealNumberPrecision(2)
        << s / r << qSetRealNumberPrecision(1) << "x\n";
    // Shows the first result before the long work of building the large store.
    out.flush();

    QTemporaryDir dir;
    const QString path = dir.filePath(Store::fileName);
    makeLargeStore(path);
    std::vector<double> opens, reads, checkedReads;
    qsizetype records = 0, readRows = 0;
    // All three measurements read the same file in every round. Since best() keeps the fastest of
    // five, a first read from a cold cache does not decide the figure.
    for (int i = 0; i < runs; ++i) {
        opens.push_back(storeOpen(path, &records));
        reads.push_back(rawOpen(path, &readRows, false));
        checkedReads.push_back(rawOpen(path, &readRows, true));
    }
    // The store's open is set against two baselines: a plain read of all rows, and the same read
    // preceded by quick_check.
    const double o = best(opens), p = best(reads), q = best(checkedReads);
    out << "open of a store of " << records << " records (" << readRows << " rows; best of " << runs << "):\n"
        << "  store " << o << " ms, plain SQLite read " << p << " ms, ratio " << qSetRealNumberPrecision(2)
        << o / p << "x\n"
        << qSetRealNumberPrecision(1) << "  plain SQLite quick_check + read " << q << " ms, ratio "
        << qSetRealNumberPrecision(2) << o / q << "x\n";
    return 0;
}
