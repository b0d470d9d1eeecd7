// labels: unit
#include "model/Clock.h"
#include "model/Models.h"
#include "model/YouTubeService.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// Both constants slip past a plain range clamp: NaN fails every ordered comparison, and infinity
// would clamp to the upper bound. The rows that use them expect such input to be rejected, not
// turned into a limit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Position i in the result is field index i, so the list serves both as the expected order in
// schemaOrder and as an index-to-name lookup in typedSettersNotifyTheirField.
QStringList fieldNames(const RecordSchema& schema) {
    QStringList names;
    for (const auto& f : schema.fields)
        names.append(QString::fromLatin1(f.name));
    return names;
}

// The field indices a spy on Record::changed has seen, in order.
QList<int> fields(const QSignalSpy& spy) {
    QList<int> out;
    for (const auto& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

// Picks out the fields that hold links to other records, so that the sweep over plain stored
// values can skip them.
bool isRelationship(const FieldInfo& f) {
    return f.type == FieldType::ToOne || f.type == FieldType::ToMany;
}

} // namespace

// Checks the record classes without a store: their schemas, initial values, change notifications,
// links and delete rules. Qt Test runs the private slots as test functions, calls init before and
// cleanup after each one, and repeats that for each row when a slot with the same name plus _data
// supplies rows. The tests share only m_now and the two overrides that init installs; each builds
// its own records, so none depends on another having run first.
class TestRecords : public QObject {
    Q_OBJECT
    QDateTime m_now;

private Q_SLOTS:
    // Freezes time and fixes the link host, so that createdAt and generated links can be compared
    // exactly. The lambda reads m_now at the time of the call, so a test moves the clock by
    // assigning m_now and needs no second setNowForTesting.
    void init() {
        m_now = QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
        Clock::setNowForTesting([this] { return m_now; });
        YouTubeService service;
        service.shortLinkHost = QStringLiteral("short.example");
        setYouTubeServiceForTesting(service);
    }
    // Runs after a failed test too. The clock override captures this, so it must not stay
    // installed once the test object is gone.
    void cleanup() {
        Clock::setNowForTesting({});
        setYouTubeServiceForTesting(YouTubeService{});
    }

    // The store lists the fields by index in this order; the typed accessors use the same indices.
    void schemaOrder() {
        QCOMPARE(fieldNames(Resource::staticSchema()),
                 QStringList({"id",        "title",         "kindRaw",        "statusRaw",    "urlString",
                              "fileName",  "youtubeID",     "createdAt",      "lastOpenedAt", "progress",
                              "notes",     "pdfPageIndex",  "pdfPointX",      "pdfPointY",    "pdfTheme",
                              "mediaTime", "mediaDuration", "scrollFraction", "readerMode",   "highlights",
                              "snips",     "captures",      "sessions"}));
        QCOMPARE(fieldNames(Highlight::staticSchema()),
                 QStringList({"id", "categoryRaw", "text", "createdAt", "anchorKind", "anchorValue",
                              "pdfRects", "startOffset", "endOffset", "resource"}));
        QCOMPARE(fieldNames(Snip::staticSchema()),
                 QStringList({"id", "fileName", "createdAt", "anchorKind", "anchorValue", "ocrText",
                              "ocrDone", "resource"}));
        QCOMPARE(fieldNames(CaptureItem::staticSchema()),
                 QStringList({"id", "text", "kindRaw", "createdAt", "isDone", "contextLabel", "anchorKind",
                              "anchorValue", "resource", "session"}));
        QCOMPARE(
            fieldNames(FocusSession::staticSchema()),
            QStringList({"id", "startedAt", "endedAt", "goal", "presetName", "distractions", "progressStart",
                         "progressEnd", "takeaway", "modeRaw", "lastActiveAt", "resource", "captures"}));
        QCOMPARE(fieldNames(WhitelistPreset::staticSchema()),
                 QStringList({"id", "name", "bundleIDs", "createdAt"}));
        // The name lists pin down the schema and these lines pin down the enum. A field added to
        // only one of them shows up here, before typed accessors and schema indices drift apart.
        QCOMPARE(int(Resource::FieldCount), 23);
        QCOMPARE(int(Highlight::FieldCount), 10);
        QCOMPARE(int(Snip::FieldCount), 8);
        QCOMPARE(int(CaptureItem::FieldCount), 10);
        QCOMPARE(int(FocusSession::FieldCount), 13);
        QCOMPARE(int(WhitelistPreset::FieldCount), 4);
    }

    void resourceDefaults() {
        const Resource r(QStringLiteral("Linear Algebra"), ResourceKind::pdf);
        QVERIFY(!r.id().isNull());
        QCOMPARE(r.title(), QStringLiteral("Linear Algebra"));
        QCOMPARE(r.kindRaw(), QStringLiteral("pdf"));
        QCOMPARE(r.statusRaw(), QStringLiteral("toStudy"));
        // A missing text is an empty optional, which is distinct from an optional holding an empty
        // string. The expected side is spelled out as std::optional because QCOMPARE wants the
        // same type on both sides.
        QCOMPARE(r.urlString(), std::optional<QString>());
        QCOMPARE(r.fileName(), std::optional<QString>());
        QCOMPARE(r.youtubeID(), std::optional<QString>());
        // Exact equality holds only because init has frozen the clock; with a running clock the
        // two readings could differ by milliseconds.
        QCOMPARE(r.createdAt(), m_now);
        QCOMPARE(r.lastOpenedAt(), std::optional<QDateTime>());
        QCOMPARE(r.progress(), 0.0);
        QCOMPARE(r.notes(), QString());
        QCOMPARE(r.pdfPageIndex(), 0);
        QCOMPARE(r.pdfPointX(), 0.0);
        // The vertical point starts at -1 while the horizontal one starts at 0, so the two are not
        // interchangeable when defaults change.
        QCOMPARE(r.pdfPointY(), -1.0);
        QCOMPARE(r.pdfTheme(), QStringLiteral("auto"));
        QCOMPARE(r.mediaTime(), 0.0);
        QCOMPARE(r.mediaDuration(), 0.0);
        QCOMPARE(r.scrollFraction(), 0.0);
        QCOMPARE(r.readerMode(), true);
        QVERIFY(r.highlights().isEmpty());
        QVERIFY(r.snips().isEmpty());
        QVERIFY(r.captures().isEmpty());
        QVERIFY(r.sessions().isEmpty());

        // A resource built without arguments is a web resource. The next line passes an explicit
        // kind with a null title to show that the kind comes from the argument.
        QCOMPARE(Resource().kindRaw(), QStringLiteral("web"));
        QCOMPARE(Resource(QString(), ResourceKind::youtube).kindRaw(), QStringLiteral("youtube"));
        // Two fresh objects must differ in id, so the id is generated per construction and is not
        // a shared default.
        QVERIFY(Resource().id() != Resource().id());
    }

    // A row gives the calls made on a fresh resource, the progress left at the end and the number
    // of change signals. In the first row 0.4 is written and 0.3 is lower and dropped, which
    // leaves 0.4 and one signal.
    void raiseProgress_data() {
        QTest::addColumn<QList<double>>("calls");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("writes");
        QTest::newRow("0.4 then 0.3") << QList<double>{0.4, 0.3} << 0.4 << 1;
        QTest::newRow("0.2 then 0.5") << QList<double>{0.2, 0.5} << 0.5 << 2;
        // Only a strict rise counts: the second 0.4 equals the stored value and causes no signal.
        // This differs from setProgress, which notifies even when the value stays the same.
        QTest::newRow("0.4 twice") << QList<double>{0.4, 0.4} << 0.4 << 1;
        // Finite values above 1 are clamped before they are compared with the stored progress. So
        // 1.7 is stored as 1.0, and in the next row 1.5 becomes 1.0, equals what is there and
        // writes nothing.
        QTest::newRow("1.7 clamps") << QList<double>{1.7} << 1.0 << 1;
        QTest::newRow("1 then 1.5") << QList<double>{1.0, 1.5} << 1.0 << 1;
        QTest::newRow("-2 on fresh") << QList<double>{-2.0} << 0.0 << 0;
        QTest::newRow("nan") << QList<double>{kNaN} << 0.0 << 0;
        // Infinity is not treated as a large number to clamp: progress stays at 0, not 1, and
        // nothing is signalled. The same goes for NaN and negative infinity.
        QTest::newRow("+inf") << QList<double>{kInf} << 0.0 << 0;
        QTest::newRow("0.5 then -inf") << QList<double>{0.5, -kInf} << 0.5 << 1;
    }
    void raiseProgress() {
        QFETCH(QList<double>, calls);
        QFETCH(double, progress);
        QFETCH(int, writes);
        Resource r(QStringLiteral("r"), ResourceKind::web);
        QSignalSpy spy(&r, &Record::changed);
        for (double v : calls)
            r.raiseProgress(v);
        QCOMPARE(r.progress(), progress);
        // The parentheses matter: they build a list of that many copies of the Progress index, so
        // writes = 2 means two Progress signals. Braces would make a two-element list holding the
        // count and the index.
        QCOMPARE(fields(spy), QList<int>(writes, Resource::Progress));
    }

    // Every stored field of every class notifies a write of the value it already holds, naming itself.
    void everyWriteNotifies() {
        // This list is written by hand, so a new record type is covered only once it is added
        // here.
        for (RecordType type :
             {RecordType::Resource, RecordType::Highlight, RecordType::Snip, RecordType::CaptureItem,
              RecordType::FocusSession, RecordType::WhitelistPreset}) {
            // The pointer from make is owned by the caller, hence the unique_ptr.
            std::unique_ptr<Record> record(Record::make(type));
            std::unique_ptr<Record> other(Record::make(type));
            QSignalSpy spy(record.get(), &Record::changed);
            // The second record of the same type is never written. Its spy must stay at zero,
            // which shows that a signal belongs to one instance and not to the class.
            QSignalSpy otherSpy(other.get(), &Record::changed);
            const auto& schemaFields = record->schema().fields;
            for (int i = 0; i < schemaFields.size(); ++i) {
                // Links are not written through setValue here, because setting one also changes
                // the record at the other end; relationshipsKeepInverses covers them.
                if (isRelationship(schemaFields[i])) continue;
                spy.clear();
                // Writing back the value just read proves that setValue does not suppress
                // unchanged writes. The list must then hold exactly one entry, the index i, and a
                // failure prints the field's name.
                const QVariant before = record->value(i);
                record->setValue(i, before);
                QVERIFY2(fields(spy) == QList<int>{i}, schemaFields[i].name);
                QCOMPARE(record->value(i), before);
            }
            QCOMPARE(otherSpy.count(), 0);
        }
    }

    // The typed setters write the field they name.
    void typedSettersNotifyTheirField() {
        Resource r;
        const QStringList names = fieldNames(r.schema());
        // Pairs a field name with a call to its typed setter. Many entries write the value a fresh
        // resource already has, such as progress 0 or pdfPointY -1, so the setters too must notify
        // without a change. The lambdas hold r by reference and must run before it goes out of
        // scope.
        const QList<std::pair<QString, std::function<void()>>> writes{
            {"title", [&] { r.setTitle(r.title()); }},
            {"statusRaw", [&] { r.setStatusRaw(QStringLiteral("done")); }},
            {"urlString", [&] { r.setUrlString(std::nullopt); }},
            {"youtubeID", [&] { r.setYoutubeID(QStringLiteral("x")); }},
            {"lastOpenedAt", [&] { r.setLastOpenedAt(m_now); }},
            {"progress", [&] { r.setProgress(0); }},
            {"notes", [&] { r.setNotes(QString()); }},
            {"pdfPageIndex", [&] { r.setPdfPageIndex(0); }},
            {"pdfPointY", [&] { r.setPdfPointY(-1); }},
            {"pdfTheme", [&] { r.setPdfTheme(QStringLiteral("auto")); }},
            {"mediaDuration", [&] { r.setMediaDuration(0); }},
            {"scrollFraction", [&] { r.setScrollFraction(0.5); }},
            {"readerMode", [&] { r.setReaderMode(true); }},
        };
        QSignalSpy spy(&r, &Record::changed);
        for (const auto& [name, write] : writes) {
            spy.clear();
            write();
            QCOMPARE(spy.count(), 1);
            // Translates the signalled index back to a name through the schema, so a setter wired
            // to a neighbouring field fails with both names visible.
            QCOMPARE(names.value(spy.at(0).at(0).toInt()), name);
        }
        // A signal tells only which field was written, not what was stored, so a few values that
        // really changed are read back.
        QCOMPARE(r.statusRaw(), QStringLiteral("done"));
        QCOMPARE(r.youtubeID(), std::optional<QString>(QStringLiteral("x")));
        QCOMPARE(r.lastOpenedAt(), std::optional<QDateTime>(m_now));
    }

    // A null QVariant stands for an absent value in the three QVariant columns. The rows cover the
    // two sources of a link, the YouTube id with a time and the stored URL, and the cases in which
    // neither applies.
    void linkForAnchorDependsOnKind_data() {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<QVariant>("youtubeID"); // null: none
        QTest::addColumn<QVariant>("urlString");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QVariant>("expected");
        const QVariant none;
        const QVariant web(QStringLiteral("https://example.org/article?id=3"));
        // Fractions of a second are cut off, not rounded: 83.9 gives t=83. A time of 0 still
        // produces t=0 in the next row.
        QTest::newRow("youtube time") << "youtube" << QVariant("abc123") << none << Anchor::time(83.9)
                                      << QVariant("https://short.example/abc123?t=83");
        QTest::newRow("youtube time 0") << "youtube" << QVariant("abc123") << none << Anchor::time(0)
                                        << QVariant("https://short.example/abc123?t=0");
        // For a YouTube resource only a time anchor leads to a link; page and scroll anchors give
        // none.
        QTest::newRow("youtube page") << "youtube" << QVariant("abc123") << none << Anchor::page(3) << none;
        QTest::newRow("youtube scroll")
            << "youtube" << QVariant("abc123") << none << Anchor::scroll(0.5) << none;
        // Without an id there is no link, even though a URL is stored: the YouTube kind does not
        // fall back to urlString.
        QTest::newRow("youtube no id") << "youtube" << none << web << Anchor::time(10) << none;
        // Reserved characters in the id must be percent-encoded. Left as they are, the question
        // mark would start the query early and the id's own t=1 would compete with the real t=5.
        QTest::newRow("youtube id ?") << "youtube" << QVariant("a?t=1") << none << Anchor::time(5)
                                      << QVariant("https://short.example/a%3Ft%3D1?t=5");
        QTest::newRow("youtube id #") << "youtube" << QVariant("a#b") << none << Anchor::time(5)
                                      << QVariant("https://short.example/a%23b?t=5");
        QTest::newRow("youtube id &") << "youtube" << QVariant("a&b") << none << Anchor::time(5)
                                      << QVariant("https://short.example/a%26b?t=5");
        // Encoding the slash keeps the id in one path segment, so the two dots cannot act as a
        // step up in the path.
        QTest::newRow("youtube id /") << "youtube" << QVariant("../x") << none << Anchor::time(5)
                                      << QVariant("https://short.example/..%2Fx?t=5");
        // Times that cannot be written as whole seconds give no link. That includes the finite
        // 1e19, which exceeds the largest signed 64-bit integer, about 9.22e18; converting such a
        // double to that type is undefined in C++.
        QTest::newRow("youtube nan") << "youtube" << QVariant("abc123") << none << Anchor::time(kNaN) << none;
        QTest::newRow("youtube inf") << "youtube" << QVariant("abc123") << none << Anchor::time(kInf) << none;
        QTest::newRow("youtube 1e19")
            << "youtube" << QVariant("abc123") << none << Anchor::time(1e19) << none;
        // A web resource returns its stored URL unchanged whatever the anchor is, and a youtubeID
        // that happens to be set is ignored.
        QTest::newRow("web scroll") << "web" << none << web << Anchor::scroll(0.4) << web;
        QTest::newRow("web page") << "web" << none << web << Anchor::page(2) << web;
        QTest::newRow("web time") << "web" << QVariant("abc123") << web << Anchor::time(9) << web;
        QTest::newRow("web without url") << "web" << none << none << Anchor::scroll(0.4) << none;
        // The pdf kind gives no link even with a URL present. The match is case-sensitive, so
        // "PDF" in the next row is an unknown word, and unknown or empty kinds behave like web.
        QTest::newRow("pdf") << "pdf" << none << web << Anchor::page(2) << none;
        QTest::newRow("unknown kind PDF") << "PDF" << none << web << Anchor::page(2) << web;
        QTest::newRow("empty kind") << "" << QVariant("abc123") << web << Anchor::time(9) << web;
    }
    void linkForAnchorDependsOnKind() {
        QFETCH(QString, kindRaw);
        QFETCH(QVariant, youtubeID);
        QFETCH(QVariant, urlString);
        QFETCH(Anchor, anchor);
        QFETCH(QVariant, expected);
        Resource r(QStringLiteral("r"), ResourceKind::web);
        // The constructor takes only the enum, so the raw setter is what lets a row store words
        // that match no ResourceKind.
        r.setKindRaw(kindRaw);
        if (!youtubeID.isNull()) r.setYoutubeID(youtubeID.toString());
        if (!urlString.isNull()) r.setUrlString(urlString.toString());
        const auto link = r.link(anchor);
        // Presence is compared first; a mismatch ends the test function here, so the text is
        // compared only when both sides have a link.
        QCOMPARE(link.has_value(), !expected.isNull());
        if (link) QCOMPARE(*link, expected.toString());
    }

    void sourceURL_data() {
        QTest::addColumn<QVariant>("urlString");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("none") << QVariant() << "";
        // An empty string counts as no URL, the same as an absent one.
        QTest::newRow("empty") << QVariant("") << "";
        QTest::newRow("absolute") << QVariant("https://example.org/a?q=1") << "https://example.org/a?q=1";
        // A space makes the whole URL invalid; it is not repaired to %20. The same strictness
        // turns plain words into no URL.
        QTest::newRow("spaces") << QVariant("https://example.org/a b") << "";
        QTest::newRow("spaced words") << QVariant("not a url") << "";
    }
    void sourceURL() {
        QFETCH(QVariant, urlString);
        QFETCH(QString, expected);
        Resource r;
        if (!urlString.isNull()) r.setUrlString(urlString.toString());
        const auto url = r.sourceURL();
        QCOMPARE(url.has_value(), !expected.isEmpty());
        if (url) QCOMPARE(url->toString(), expected);
    }

    void highlightInitialiser() {
        const Highlight plain(HighlightCategory::confusing, QStringLiteral("a passage"), std::nullopt);
        QVERIFY(!plain.id().isNull());
        QCOMPARE(plain.categoryRaw(), QStringLiteral("confusing"));
        QCOMPARE(plain.category(), HighlightCategory::confusing);
        QCOMPARE(plain.text(), QStringLiteral("a passage"));
        QCOMPARE(plain.createdAt(), m_now);
        // With no anchor given, the pair is stored as an empty kind and 0.0. It is the empty kind
        // that makes anchor() return nothing, since 0.0 is also a valid position.
        QCOMPARE(plain.anchorKind(), QString());
        QCOMPARE(plain.anchorValue(), 0.0);
        QCOMPARE(plain.pdfRects(), QString());
        QCOMPARE(plain.startOffset(), 0);
        QCOMPARE(plain.endOffset(), 0);
        QCOMPARE(plain.resource(), nullptr);
        QVERIFY(!plain.anchor());
        // The default constructor picks a category too, so categoryRaw does not start out empty.
        QCOMPARE(Highlight().categoryRaw(), QStringLiteral("keyIdea"));
    }

    void snipInitialiser() {
        const Snip plain(QStringLiteral("A.png"), std::nullopt);
        QCOMPARE(plain.fileName(), QStringLiteral("A.png"));
        QCOMPARE(plain.createdAt(), m_now);
        QCOMPARE(plain.anchorKind(), QString());
        QCOMPARE(plain.anchorValue(), 0.0);
        QCOMPARE(plain.ocrText(), QString());
        QCOMPARE(plain.ocrDone(), false);
        QCOMPARE(plain.resource(), nullptr);
        // Snip keeps the same stored pair as Highlight and must read an empty kind in the same
        // way.
        QVERIFY(!plain.anchor());
    }

    // The initialisers store the anchor pair; the anchor views read it back.
    void anchorsStored_data() {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        // The value column is a double for all anchor kinds, so page 4 is stored as 4.0 and has to
        // come back as an equal page anchor.
        QTest::newRow("page 4") << Anchor::page(4) << "page" << 4.0;
        QTest::newRow("scroll 0.25") << Anchor::scroll(0.25) << "scroll" << 0.25;
        QTest::newRow("time 83") << Anchor::time(83) << "time" << 83.0;
    }
    void anchorsStored() {
        QFETCH(Anchor, anchor);
        QFETCH(QString, kind);
        QFETCH(double, value);
        const Highlight h(HighlightCategory::example, QStringLiteral("t"), anchor);
        const Snip s(QStringLiteral("s.png"), anchor);
        QCOMPARE(h.anchorKind(), kind);
        QCOMPARE(h.anchorValue(), value);
        QCOMPARE(s.anchorKind(), kind);
        QCOMPARE(s.anchorValue(), value);
        // The optional is tested before it is dereferenced, so a missing anchor fails the check
        // without reading an empty optional.
        QVERIFY(h.anchor() && *h.anchor() == anchor);
        QVERIFY(s.anchor() && *s.anchor() == anchor);
    }

    // Stored pairs that read as no anchor, for each class that keeps one.
    void unreadableStoredAnchors_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        // A page needs a finite number, so NaN and infinity make the pair unreadable even though
        // the kind is valid. In the rows with 3.0 the value is fine and the word is at fault:
        // "Page" fails because kinds are case-sensitive.
        QTest::newRow("page nan") << "page" << kNaN;
        QTest::newRow("page inf") << "page" << kInf;
        QTest::newRow("other word") << "note" << 3.0;
        QTest::newRow("capitalised") << "Page" << 3.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void unreadableStoredAnchors() {
        QFETCH(QString, kind);
        QFETCH(double, value);
        Highlight h;
        Snip s;
        CaptureItem c;
        // Kind and value are written separately and accepted as they come, so a bad pair can be
        // stored. It is only turned into no anchor when anchor() reads it, which all three classes
        // must do alike.
        h.setAnchorKind(kind);
        h.setAnchorValue(value);
        s.setAnchorKind(kind);
        s.setAnchorValue(value);
        c.setAnchorKind(kind);
        c.setAnchorValue(value);
        QVERIFY(!h.anchor());
        QVERIFY(!s.anchor());
        QVERIFY(!c.anchor());
    }

    void captureInitialiser() {
        const CaptureItem lookup(QStringLiteral("eigenvalues"), CaptureKind::lookup);
        QVERIFY(!lookup.id().isNull());
        QCOMPARE(lookup.text(), QStringLiteral("eigenvalues"));
        QCOMPARE(lookup.kindRaw(), QStringLiteral("lookup"));
        QCOMPARE(lookup.createdAt(), m_now);
        QCOMPARE(lookup.isDone(), false);
        QCOMPARE(lookup.contextLabel(), QString());
        // This constructor has no anchor parameter, so a capture starts without one, and also
        // without a resource or session, until the setters are called.
        QCOMPARE(lookup.anchorKind(), QString());
        QCOMPARE(lookup.anchorValue(), 0.0);
        QCOMPARE(lookup.resource(), nullptr);
        QCOMPARE(lookup.session(), nullptr);
        QVERIFY(!lookup.anchor());
        QCOMPARE(CaptureItem(QStringLiteral("x"), CaptureKind::thought).kindRaw(), QStringLiteral("thought"));
        QCOMPARE(CaptureItem().kindRaw(), QStringLiteral("thought"));
    }

    void focusSessionInitialiser() {
        Resource r;
        // Gives the resource a progress other than 0, so that the progressStart check below can
        // tell a copied value from a default.
        r.raiseProgress(0.42);
        const FocusSession s(QStringLiteral("Chapter 3"), QStringLiteral("Deep work"), &r);
        QVERIFY(!s.id().isNull());
        QCOMPARE(s.goal(), QStringLiteral("Chapter 3"));
        QCOMPARE(s.presetName(), QStringLiteral("Deep work"));
        // The resource pointer passed to the constructor is read for its progress only. The value
        // is a snapshot, while progressEnd stays at 0.
        QCOMPARE(s.progressStart(), 0.42);
        QCOMPARE(s.progressEnd(), 0.0);
        // The caller sets the resource after inserting the session.
        QCOMPARE(s.resource(), nullptr);
        QVERIFY(r.sessions().isEmpty());
        QCOMPARE(s.startedAt(), m_now);
        QCOMPARE(s.endedAt(), std::optional<QDateTime>());
        QCOMPARE(s.lastActiveAt(), std::optional<QDateTime>());
        QCOMPARE(s.modeRaw(), QStringLiteral("soft"));
        // The stored word is "soft" while the enumerator is softShield, so the raw text cannot be
        // derived from the enumerator's name.
        QCOMPARE(s.mode(), FocusMode::softShield);
        QCOMPARE(s.distractions(), 0);
        QCOMPARE(s.takeaway(), QString());
        QVERIFY(s.captures().isEmpty());

        // A null resource is allowed and gives a starting progress of 0.
        const FocusSession alone(QStringLiteral("g"), QString(), nullptr);
        QCOMPARE(alone.progressStart(), 0.0);
    }

    void whitelistPresetInitialiser() {
        const WhitelistPreset p(QStringLiteral("Writing"),
                                {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("firefox")});
        QVERIFY(!p.id().isNull());
        QCOMPARE(p.name(), QStringLiteral("Writing"));
        QCOMPARE(p.bundleIDs(), QStringList({"org.gnome.TextEditor", "firefox"}));
        QCOMPARE(p.createdAt(), m_now);
        // A preset without any entries is valid and keeps an empty list.
        const WhitelistPreset empty(QStringLiteral("New Preset"), {});
        QVERIFY(empty.bundleIDs().isEmpty());
    }

    void sessionDurationRunsUntilEnded() {
        const QDateTime start = m_now;
        FocusSession s(QStringLiteral("g"), QString(), nullptr);
        QCOMPARE(s.duration(), 0.0);
        // Moves only the clock; the session keeps the start time it stored at construction. The
        // 90500 ms difference comes out as 90.5, so the duration is in seconds and keeps the
        // fraction.
        m_now = start.addMSecs(90500);
        QCOMPARE(s.duration(), 90.5);
        m_now = start.addSecs(120);
        QCOMPARE(s.duration(), 120.0);
        // Once an end is set, the clock no longer counts: the duration is 100, although the clock
        // then stands 500 seconds after the start.
        s.setEndedAt(start.addSecs(100));
        m_now = start.addSecs(500);
        QCOMPARE(s.duration(), 100.0);
        s.setEndedAt(start);
        QCOMPARE(s.duration(), 0.0);
    }

    void relationshipsKeepInverses() {
        Resource first;
        Resource second;
        Highlight h;
        QSignalSpy firstSpy(&first, &Record::changed);
        QSignalSpy secondSpy(&second, &Record::changed);
        QSignalSpy highlightSpy(&h, &Record::changed);

        h.setResource(&first);
        QCOMPARE(first.highlights(), QList<Highlight*>{&h});
        // Pointing the highlight at another resource must also remove it from the first one's
        // list, with no separate unlink by the caller.
        h.setResource(&second);
        QCOMPARE(h.resource(), &second);
        QVERIFY(first.highlights().isEmpty());
        QCOMPARE(second.highlights(), QList<Highlight*>{&h});
        // The first resource signals twice, once for gaining the highlight and once for losing it,
        // and the second signals once. The highlight signals its own reference for each of the two
        // assignments. These counts are taken before the link is cleared, which is a further
        // change.
        QCOMPARE(fields(firstSpy), (QList<int>{Resource::Highlights, Resource::Highlights}));
        QCOMPARE(fields(secondSpy), QList<int>{Resource::Highlights});
        QCOMPARE(fields(highlightSpy), (QList<int>{Highlight::ResourceRef, Highlight::ResourceRef}));
        h.setResource(nullptr);
        QVERIFY(second.highlights().isEmpty());

        Snip snip;
        snip.setResource(&first);
        QCOMPARE(first.snips(), QList<Snip*>{&snip});
        // The generic accessor returns the same links as base-class pointers, addressed by field
        // index.
        QCOMPARE(first.toMany(Resource::Snips), QList<Record*>{&snip});

        FocusSession session;
        CaptureItem capture;
        // A capture has two independent links, so it appears in the session's list and in the
        // resource's list at once.
        capture.setSession(&session);
        capture.setResource(&first);
        session.setResource(&first);
        QCOMPARE(session.captures(), QList<CaptureItem*>{&capture});
        QCOMPARE(first.captures(), QList<CaptureItem*>{&capture});
        QCOMPARE(first.sessions(), QList<FocusSession*>{&session});
        QCOMPARE(capture.toOne(CaptureItem::SessionRef), &session);

        // Through the generic setters the store uses, too.
        capture.setToOne(CaptureItem::ResourceRef, &second);
        QVERIFY(first.captures().isEmpty());
        QCOMPARE(second.captures(), QList<CaptureItem*>{&capture});

        // Deleting a capture takes it out of both lists.
        QCOMPARE(applyDeleteRules(&capture), QList<Record*>{&capture});
        // The capture is still a live object here: applyDeleteRules cuts links and reports what is
        // to be deleted, but frees nothing. That is also why it can be called on records that live
        // on the stack.
        QVERIFY(second.captures().isEmpty());
        QVERIFY(session.captures().isEmpty());
        QCOMPARE(capture.resource(), nullptr);
        QCOMPARE(capture.session(), nullptr);
    }

    // Destroying either side leaves no dangling pointer on the other.
    void destructionUnlinks() {
        // Held by unique_ptr so that the test chooses the order of destruction. The capture is a
        // local and outlives both of its targets.
        auto resource = std::make_unique<Resource>();
        auto highlight = std::make_unique<Highlight>();
        auto session = std::make_unique<FocusSession>();
        CaptureItem capture;
        highlight->setResource(resource.get());
        capture.setResource(resource.get());
        capture.setSession(session.get());
        // First the side holding the single reference dies and must leave the resource's list.
        // Then the resource and the session die in turn, and the surviving capture must read null
        // for each.
        highlight.reset();
        QVERIFY(resource->highlights().isEmpty());
        resource.reset();
        QCOMPARE(capture.resource(), nullptr);
        session.reset();
        QCOMPARE(capture.session(), nullptr);
    }

    void deleteRules() {
        Resource r;
        Highlight h1, h2;
        Snip snip;
        CaptureItem c1, c2, c3;
        FocusSession session;
        for (Highlight* h : {&h1, &h2})
            h->setResource(&r);
        snip.setResource(&r);
        for (CaptureItem* c : {&c1, &c2, &c3})
            c->setResource(&r);
        session.setResource(&r);
        c1.setSession(&session);

        // Deleting a resource takes its highlights and snips along, while captures and sessions
        // survive with their resource link cleared.
        const QList<Record*> deleted = applyDeleteRules(&r);
        // Compared as a set because the order after the first entry is not fixed. A set would hide
        // a record listed twice, so the size is checked as well; the resource itself has to come
        // first.
        QCOMPARE(QSet<Record*>(deleted.begin(), deleted.end()), (QSet<Record*>{&r, &h1, &h2, &snip}));
        QCOMPARE(deleted.size(), 4);
        QCOMPARE(deleted.first(), &r);
        for (CaptureItem* c : {&c1, &c2, &c3})
            QCOMPARE(c->resource(), nullptr);
        QCOMPARE(session.resource(), nullptr);
        QCOMPARE(c1.session(), &session); // the session's own link is untouched
        QVERIFY(r.highlights().isEmpty());
        QVERIFY(r.snips().isEmpty());
        QVERIFY(r.captures().isEmpty());
        QVERIFY(r.sessions().isEmpty());
    }

    void deletingAHighlightKeepsTheRest() {
        Resource r;
        Highlight h1, h2;
        Snip snip;
        CaptureItem capture;
        h1.setResource(&r);
        h2.setResource(&r);
        snip.setResource(&r);
        capture.setResource(&r);
        // Deletion does not spread upwards or sideways: removing one highlight reports only that
        // record and leaves its resource, the other highlight, the snip and the capture linked as
        // before.
        QCOMPARE(applyDeleteRules(&h1), QList<Record*>{&h1});
        QCOMPARE(r.highlights(), QList<Highlight*>{&h2});
        QCOMPARE(r.snips(), QList<Snip*>{&snip});
        QCOMPARE(r.captures(), QList<CaptureItem*>{&capture});
        QCOMPARE(h2.resource(), &r);
    }

    void deletingASessionNullifiesItsCaptures() {
        Resource r;
        FocusSession session;
        CaptureItem c1, c2;
        session.setResource(&r);
        for (CaptureItem* c : {&c1, &c2}) {
            c->setResource(&r);
            c->setSession(&session);
        }
        // A session takes nothing with it. Its captures lose the session link but stay in the
        // resource's list, while the session itself leaves that resource's list.
        QCOMPARE(applyDeleteRules(&session), QList<Record*>{&session});
        for (CaptureItem* c : {&c1, &c2}) {
            QCOMPARE(c->session(), nullptr);
            QCOMPARE(c->resource(), &r);
        }
        QVERIFY(session.captures().isEmpty());
        QVERIFY(r.sessions().isEmpty());
        QCOMPARE(r.captures().size(), 2);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output must be included below it. Without
// that the meta-object is undefined, and it is through the meta-object that Qt Test finds the
// slots to run.
QUILLMERE_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
