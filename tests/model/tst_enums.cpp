// labels: unit
#include "model/Enums.h"
#include "model/Models.h"
#include "support/TestEnvironment.h"

#include <QtTest>

namespace {

// Checks rawValue of every case against raws, and that each raw string constructs its case again.
template <typename E> void checkRawStrings(const QStringList& raws) {
    // The index is cast to the enumeration, so raws must follow the order of the enumerators,
    // counted from 0: for ResourceKind, 1 is "youtube". A failed QCOMPARE leaves this helper, but
    // rawStrings() goes on with the next enumeration.
    for (int i = 0; i < raws.size(); ++i) {
        const E value = static_cast<E>(i);
        QCOMPARE(rawValue(value), raws[i]);
        QCOMPARE(fromRaw<E>(raws[i]), std::optional<E>(value));
    }
}

// Turns the optional into a number that fits a test column; -1 stands for no value and can't clash
// with a case index, as those start at 0.
template <typename E> int constructIndex(const QString& text) {
    const auto v = fromRaw<E>(text);
    return v ? int(*v) : -1;
}

// Picks the template by the name given in the test row. An unknown name returns -2 and not -1, so
// a misspelt enumeration can't pass as a rejected text.
int constructIndex(const QString& enumeration, const QString& text) {
    if (enumeration == QLatin1String("ResourceKind")) return constructIndex<ResourceKind>(text);
    if (enumeration == QLatin1String("ResourceStatus")) return constructIndex<ResourceStatus>(text);
    if (enumeration == QLatin1String("HighlightCategory")) return constructIndex<HighlightCategory>(text);
    if (enumeration == QLatin1String("CaptureKind")) return constructIndex<CaptureKind>(text);
    if (enumeration == QLatin1String("FocusMode")) return constructIndex<FocusMode>(text);
    return -2;
}

// Writes text into the raw field of a record and returns the typed view's case index.
int viewIndex(const QString& field, const QString& text) {
    // The setter takes the text as it is; what kind() makes of it is what the test looks at. The
    // record is a local object and needs no store.
    if (field == QLatin1String("Resource.kind")) {
        Resource r;
        r.setKindRaw(text);
        return int(r.kind());
    }
    if (field == QLatin1String("Resource.status")) {
        Resource r;
        r.setStatusRaw(text);
        return int(r.status());
    }
    if (field == QLatin1String("Highlight.category")) {
        Highlight h;
        h.setCategoryRaw(text);
        return int(h.category());
    }
    if (field == QLatin1String("CaptureItem.kind")) {
        CaptureItem c;
        c.setKindRaw(text);
        return int(c.kind());
    }
    if (field == QLatin1String("FocusSession.mode")) {
        FocusSession s;
        s.setModeRaw(text);
        return int(s.mode());
    }
    // No row expects -2, so a misspelt field name fails its row.
    return -2;
}

} // namespace

// The slots go from the strict conversion to the tolerant one: fromRaw() gives no value for
// unknown text, while the typed views of a record still return a case. Because the Q_OBJECT class
// is defined in a .cpp file, the generated .moc must be included at the end, or its meta-object is
// missing at link time.
class TestEnums : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawStrings() {
        // The strings are listed in enumerator order, as checkRawStrings() requires. An enumerator
        // added to the end without its string here would go unchecked.
        checkRawStrings<ResourceKind>({"pdf", "youtube", "web"});
        checkRawStrings<ResourceStatus>({"toStudy", "inProgress", "done"});
        checkRawStrings<HighlightCategory>({"keyIdea", "confusing", "example"});
        checkRawStrings<CaptureKind>({"thought", "lookup"});
        // "soft" belongs to the case softShield, so a raw string can differ from the name of its
        // enumerator.
        checkRawStrings<FocusMode>({"soft", "lock"});
    }

    // Most rows are near misses: other upper and lower case, blanks around the text, an empty text
    // or a word that is no raw string. The exact strings among them show that the same lookup does
    // succeed.
    void fromRawAcceptsOnlyExactRawStrings_data() {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // case index, -1 for no value
        QTest::newRow("PDF") << "ResourceKind"
                             << "PDF" << -1;
        QTest::newRow("video") << "ResourceKind"
                               << "video" << -1;
        QTest::newRow("empty kind") << "ResourceKind"
                                    << "" << -1;
        // Blanks are not trimmed, neither before the text nor after it.
        QTest::newRow("padded pdf") << "ResourceKind"
                                    << " pdf" << -1;
        QTest::newRow("pdf trailing blank") << "ResourceKind"
                                            << "pdf " << -1;
        QTest::newRow("Done") << "ResourceStatus"
                              << "Done" << -1;
        QTest::newRow("done") << "ResourceStatus"
                              << "done" << int(ResourceStatus::done);
        QTest::newRow("review") << "HighlightCategory"
                                << "review" << -1;
        QTest::newRow("Lookup") << "CaptureKind"
                                << "Lookup" << -1;
        // The enumerator's name is not accepted; the raw string of this case is "soft", as the row
        // after it shows.
        QTest::newRow("softShield") << "FocusMode"
                                    << "softShield" << -1;
        QTest::newRow("soft") << "FocusMode"
                              << "soft" << int(FocusMode::softShield);
        QTest::newRow("LOCK") << "FocusMode"
                              << "LOCK" << -1;
        QTest::newRow("lock") << "FocusMode"
                              << "lock" << int(FocusMode::lock);
    }
    void fromRawAcceptsOnlyExactRawStrings() {
        QFETCH(QString, enumeration);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(constructIndex(enumeration, text), expected);
    }

    // The typed views fall back to the case of the field's default; matched strings read as their case.
    void typedViews_data() {
        // Some texts are the ones rejected above, now read through a record: "PDF" gives -1 from
        // fromRaw() but reads as web here.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("kind PDF") << "Resource.kind"
                                  << "PDF" << int(ResourceKind::web);
        QTest::newRow("kind video") << "Resource.kind"
                                    << "video" << int(ResourceKind::web);
        QTest::newRow("kind empty") << "Resource.kind"
                                    << "" << int(ResourceKind::web);
        QTest::newRow("kind pdf") << "Resource.kind"
                                  << "pdf" << int(ResourceKind::pdf);
        QTest::newRow("kind youtube") << "Resource.kind"
                                      << "youtube" << int(ResourceKind::youtube);
        // Matching stays exact in the views: "Done" is not taken for "done" but falls back to
        // toStudy.
        QTest::newRow("status Done") << "Resource.status"
                                     << "Done" << int(ResourceStatus::toStudy);
        QTest::newRow("status done") << "Resource.status"
                                     << "done" << int(ResourceStatus::done);
        QTest::newRow("category review") << "Highlight.category"
                                         << "review" << int(HighlightCategory::keyIdea);
        QTest::newRow("category example") << "Highlight.category"
                                          << "example" << int(HighlightCategory::example);
        QTest::newRow("capture Lookup") << "CaptureItem.kind"
                                        << "Lookup" << int(CaptureKind::thought);
        QTest::newRow("capture lookup") << "CaptureItem.kind"
                                        << "lookup" << int(CaptureKind::lookup);
        // This reads as softShield because that is the fallback, not because the text matched. The
        // "LOCK" row ends at the same case for the same reason.
        QTest::newRow("mode softShield") << "FocusSession.mode"
                                         << "softShield" << int(FocusMode::softShield);
        QTest::newRow("mode LOCK") << "FocusSession.mode"
                                   << "LOCK" << int(FocusMode::softShield);
        QTest::newRow("mode lock") << "FocusSession.mode"
                                   << "lock" << int(FocusMode::lock);
    }
    void typedViews() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(viewIndex(field, text), expected);
    }

    // The lists are compared element by element, so a changed order fails just as a missing or
    // repeated case does.
    void allCases() {
        QCOMPARE(allHighlightCategories(),
                 (QList<HighlightCategory>{HighlightCategory::keyIdea, HighlightCategory::confusing,
                                           HighlightCategory::example}));
        QCOMPARE(allFocusModes(), (QList<FocusMode>{FocusMode::softShield, FocusMode::lock}));
        QCOMPARE(allResourceStatuses(),
                 (QList<ResourceStatus>{ResourceStatus::toStudy, ResourceStatus::inProgress,
                                        ResourceStatus::done}));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestEnums)
#include "tst_enums.moc"
