// labels: unit
#include "support/TestEnvironment.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFHighlightRects.h"
#include "viewers/pdf/PDFTheme.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Inclusive tolerance for colour channels from 0 to 1. The default of 0.004 is just over 1/255
// (about 0.0039), so a channel that is off by one 8-bit step still passes. A NaN on either side
// fails.
bool near(double a, double b, double eps = 0.004) {
    return std::abs(a - b) <= eps;
}

} // namespace

// Checks the value functions behind the PDF viewer without opening a document: theme names and
// colour matrices, the JSON text of highlight rectangles, category colours and the reading
// fraction. A slot with a _data twin runs once per row, with the columns fetched by name.
// Rectangles take two steps, decodePDFRects for the JSON and pdfRectEntry for the length and page
// range of one entry, and the tests keep those duties apart.
class TestPDFHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void themeRawValuesAndLabels();
    void storedThemeMapping_data();
    void storedThemeMapping();
    void sepiaAndDarkMatrices();
    void imageTransformMatchesColourTransform();

    void encodeCompactJSON();
    void encodeFailsOnValuesJSONCannotHold();
    void decodeRects_data();
    void decodeRects();
    void entryForDrawing_data();
    void entryForDrawing();
    void categoryColours();


    void readingFraction_data();
    void readingFraction();
};

void TestPDFHelpers::themeRawValuesAndLabels() {
    // The order counts too, because the raw values and labels below are collected by walking this
    // list.
    QCOMPARE(allPDFThemes(), (QList<PDFTheme>{PDFTheme::auto_, PDFTheme::sepia, PDFTheme::dark}));
    QStringList raws, labels;
    for (PDFTheme t : allPDFThemes()) {
        raws.append(rawValue(t));
        labels.append(label(t));
        QCOMPARE(pdfThemeFromRaw(rawValue(t)), std::optional<PDFTheme>(t));
    }
    QCOMPARE(raws, (QStringList{"auto", "sepia", "dark"}));
    QCOMPARE(labels, (QStringList{"Original", "Sepia", "Dark"}));
    // The strict lookup gives nothing for an unknown name, and it is case sensitive: "sepia" is
    // found, "Sepia" is not.
    QCOMPARE(pdfThemeFromRaw(QStringLiteral("night")), std::nullopt);
    QCOMPARE(pdfThemeFromRaw(QStringLiteral("Sepia")), std::nullopt);
}

void TestPDFHelpers::storedThemeMapping_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<PDFTheme>("theme");
    QTest::newRow("auto") << "auto" << PDFTheme::auto_;
    QTest::newRow("sepia") << "sepia" << PDFTheme::sepia;
    QTest::newRow("dark") << "dark" << PDFTheme::dark;
    // Here the stored mapping parts from pdfThemeFromRaw: a name that gives nullopt there falls
    // back to auto_ here, so a resource with an odd stored value still gets a theme.
    QTest::newRow("unknown") << "night" << PDFTheme::auto_;
    QTest::newRow("case differs") << "Dark" << PDFTheme::auto_;
    QTest::newRow("empty") << "" << PDFTheme::auto_;
}

void TestPDFHelpers::storedThemeMapping() {
    QFETCH(QString, stored);
    QFETCH(PDFTheme, theme);
    QCOMPARE(pdfThemeFromStored(stored), theme);
}

void TestPDFHelpers::sepiaAndDarkMatrices() {
    QVERIFY(PDFColorMatrix::forTheme(PDFTheme::auto_).isIdentity());

    const PDFColorMatrix sepia = PDFColorMatrix::forTheme(PDFTheme::sepia);
    const QColor paper = sepia.map(QColor(Qt::white));
    // White shows the tint directly: 0.98, 0.92 and 0.78 are about 250, 235 and 199 in 8 bits.
    QVERIFY(near(paper.redF(), 0.98) && near(paper.greenF(), 0.92) && near(paper.blueF(), 0.78));
    // Compared exactly, without near(): sepia may add no offset to black.
    QCOMPARE(sepia.map(QColor(Qt::black)), QColor(Qt::black));

    // Dark: white paper becomes the dark slate of the bias, black text light grey.
    const PDFColorMatrix dark = PDFColorMatrix::forTheme(PDFTheme::dark);
    const QColor slate = dark.map(QColor(Qt::white));
    QVERIFY2(near(slate.redF(), 0.11) && near(slate.greenF(), 0.11) && near(slate.blueF(), 0.12),
             qPrintable(slate.name()));
    const QColor text = dark.map(QColor(Qt::black));
    // Text and paper swap places but keep less contrast than black on white: 0.91 - 0.11 leaves a
    // span of 0.80 in each channel.
    QVERIFY(near(text.redF(), 0.91) && near(text.greenF(), 0.91) && near(text.blueF(), 0.92));
    // A half turn of hue after inverting keeps a saturated colour's hue family: red stays reddish.
    const QColor red = dark.map(QColor(220, 30, 30));
    QVERIFY2(red.red() > red.green() && red.red() > red.blue(), qPrintable(red.name()));
    // The background around the pages passes through the same transform.
    const QColor around = dark.map(pdfThemeBackground(PDFTheme::dark, Qt::gray));
    QVERIFY(around.lightnessF() < 0.3);
    // Without a theme colour of its own, auto_ hands back the fallback colour passed in.
    QCOMPARE(pdfThemeBackground(PDFTheme::auto_, QColor(Qt::gray)), QColor(Qt::gray));
    // Alpha is left alone.
    QCOMPARE(dark.map(QColor(255, 204, 0, 115)).alpha(), 115);
}

void TestPDFHelpers::imageTransformMatchesColourTransform() {
    // One pixel for each colour in the list below, so the width has to grow with it. The colours
    // are opaque, so the premultiplied format loses nothing.
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    const QList<QColor> colours{Qt::white, Qt::black, QColor(255, 204, 0), QColor(0, 122, 255)};
    for (int x = 0; x < colours.size(); ++x)
        image.setPixelColor(x, 0, colours[x]);
    for (PDFTheme theme : allPDFThemes()) {
        const PDFColorMatrix m = PDFColorMatrix::forTheme(theme);
        // apply() changes the image in place. Starting from the untouched source each time keeps
        // one theme's result out of the next.
        QImage out = image;
        m.apply(out);
        for (int x = 0; x < colours.size(); ++x) {
            const QColor want = m.map(colours[x]);
            const QColor got = out.pixelColor(x, 0);
            // The image and the single colour may round differently, so one step per channel is
            // allowed.
            QVERIFY2(std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1 &&
                         std::abs(got.blue() - want.blue()) <= 1,
                     qPrintable(rawValue(theme) + QLatin1Char(' ') + got.name() + QLatin1String(" vs ") +
                                want.name()));
        }
    }
}

void TestPDFHelpers::encodeCompactJSON() {
    // The fractions are halves and quarters, which a double holds exactly, so both the text and
    // the round trip can be compared without tolerance.
    const QList<PDFRectEntry> entries{{3, QRectF(72, 640.5, 210.25, 12)}, {3, QRectF(72, 626, 98.5, 12)}};
    const QString text = encodePDFRects(entries);
    // The order in each entry is page, x, y, width, height. Whole numbers are written without a
    // decimal point and nothing is padded with spaces.
    QCOMPARE(text, QStringLiteral("[[3,72,640.5,210.25,12],[3,72,626,98.5,12]]"));
    const QList<QList<double>> back = decodePDFRects(text);
    QCOMPARE(back.size(), 2);
    // The 12 is the page count that the entry's page index is checked against.
    QCOMPARE(pdfRectEntry(back[0], 12), std::optional<PDFRectEntry>(entries[0]));
    QCOMPARE(pdfRectEntry(back[1], 12), std::optional<PDFRectEntry>(entries[1]));
    QCOMPARE(encodePDFRects({}), QStringLiteral("[]"));
}

void TestPDFHelpers::encodeFailsOnValuesJSONCannotHold() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One NaN fails the whole list; the valid first entry is not written on its own.
    QCOMPARE(encodePDFRects({{0, QRectF(1, 2, 3, 4)}, {0, QRectF(nan, 2, 3, 4)}}), QString());
    QCOMPARE(encodePDFRects({{0, QRectF(1, 2, std::numeric_limits<double>::infinity(), 4)}}), QString());
}

void TestPDFHelpers::decodeRects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entries");
    QTest::newRow("empty text") << "" << 0;
    QTest::newRow("not JSON") << "page 3, please" << 0;
    QTest::newRow("object") << R"({"page":3})" << 0;
    QTest::newRow("flat list") << "[3,72,640,10,12]" << 0;
    QTest::newRow("string inside") << R"([[3,"72",640,10,12]])" << 0;
    QTest::newRow("null inside") << "[[3,null,640,10,12]]" << 0;
    // The nesting has to be exactly two levels: the flat list above is refused, and so is a third
    // level.
    QTest::newRow("too deep") << "[[[3,72,640,10,12]]]" << 0;
    QTest::newRow("one bad entry spoils the list") << R"([[1,2,3,4,5],["x"]])" << 0;
    QTest::newRow("empty list") << "[]" << 0;
    // Decoding does not check lengths. A list of four numbers is turned down later, by
    // pdfRectEntry().
    QTest::newRow("four numbers still decode") << "[[3,72,640,10]]" << 1;
    QTest::newRow("mixed lengths decode") << "[[3,72,640,10,12],[1,2,3,4,5,6]]" << 2;
    QTest::newRow("fractional and exponent numbers") << "[[2.9,7.2e1,6.4E2,1e1,12.0]]" << 1;
}

void TestPDFHelpers::decodeRects() {
    QFETCH(QString, text);
    QFETCH(int, entries);
    QCOMPARE(decodePDFRects(text).size(), entries);
}

void TestPDFHelpers::entryForDrawing_data() {
    QTest::addColumn<QList<double>>("numbers");
    QTest::addColumn<int>("page"); // -1: skipped
    QTest::newRow("valid") << QList<double>{2, 72, 600, 100, 12} << 2;
    QTest::newRow("fraction cut toward zero") << QList<double>{2.9, 72, 600, 100, 12} << 2;
    QTest::newRow("slightly negative cuts to 0") << QList<double>{-0.5, 72, 600, 100, 12} << 0;
    QTest::newRow("negative page") << QList<double>{-1, 72, 600, 100, 12} << -1;
    QTest::newRow("beyond the document") << QList<double>{500, 72, 600, 100, 12} << -1;
    // Page indices count from 0, so with 12 pages the last valid one is 11.
    QTest::newRow("at the page count") << QList<double>{12, 72, 600, 100, 12} << -1;
    // 1e300 does not fit in an int, so this row needs a range check that copes with such a double.
    QTest::newRow("huge") << QList<double>{1e300, 72, 600, 100, 12} << -1;
    QTest::newRow("four numbers") << QList<double>{2, 72, 600, 100} << -1;
    QTest::newRow("six numbers") << QList<double>{2, 72, 600, 100, 12, 1} << -1;
}

void TestPDFHelpers::entryForDrawing() {
    QFETCH(QList<double>, numbers);
    QFETCH(int, page);
    const std::optional<PDFRectEntry> e = pdfRectEntry(numbers, 12);
    QCOMPARE(e.has_value(), page >= 0);
    if (e) {
        QCOMPARE(e->page, page);
        // Reading numbers[4] is in range here, because lists without exactly five numbers give no
        // entry.
        QCOMPARE(e->rect, QRectF(numbers[1], numbers[2], numbers[3], numbers[4]));
    }
}

void TestPDFHelpers::categoryColours() {
    const QColor yellow = pdfHighlightColor(QStringLiteral("keyIdea"));
    // Ranges instead of exact values, so a shade can be tuned as long as it stays in its colour
    // family.
    QVERIFY(yellow.red() > 200 && yellow.green() > 150 && yellow.blue() < 60);
    const QColor pink = pdfHighlightColor(QStringLiteral("confusing"));
    QVERIFY(pink.red() > 200 && pink.green() < 100 && pink.blue() > 60);
    const QColor blue = pdfHighlightColor(QStringLiteral("example"));
    QVERIFY(blue.blue() > 200 && blue.red() < 60);
    // This name has no colour of its own here and shares the yellow of "keyIdea".
    QCOMPARE(pdfHighlightColor(QStringLiteral("surprising")), yellow);
    for (const QColor& c : {yellow, pink, blue})
        QVERIFY(near(c.alphaF(), 0.45));
}

void TestPDFHelpers::readingFraction_data() {
    QTest::addColumn<bool>("scroll");
    QTest::addColumn<double>("documentHeight");
    QTest::addColumn<double>("viewportHeight");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<double>("fraction");
    QTest::newRow("top") << true << 3000.0 << 1000.0 << 0.0 << 0 << 3 << 0.0;
    // The fraction is the offset over the scrollable distance: 1000 / (3000 - 1000) = 0.5.
    QTest::newRow("middle") << true << 3000.0 << 1000.0 << 1000.0 << 1 << 3 << 0.5;
    QTest::newRow("bottom") << true << 3000.0 << 1000.0 << 2000.0 << 2 << 3 << 1.0;
    // 2500 / 2000 would be 1.25.
    QTest::newRow("past the end is clamped") << true << 3000.0 << 1000.0 << 2500.0 << 2 << 3 << 1.0;
    QTest::newRow("content fits") << true << 1000.5 << 1000.0 << 0.0 << 0 << 1 << 0.0;
    // The plain formula would give 1 / 1 = 1.0. The content must be more than one point taller
    // than the viewport before scrolling counts.
    QTest::newRow("exactly one point taller") << true << 1001.0 << 1000.0 << 1.0 << 0 << 1 << 0.0;
    QTest::newRow("no scroll metrics, last of 3 pages") << false << 0.0 << 0.0 << 0.0 << 2 << 3 << 1.0;
    // Without metrics the page index decides: 2 / (5 - 1) = 0.5. A single page would divide by
    // zero, so the next row expects 0.
    QTest::newRow("no scroll metrics, middle of 5") << false << 0.0 << 0.0 << 0.0 << 2 << 5 << 0.5;
    QTest::newRow("no scroll metrics, one page") << false << 0.0 << 0.0 << 0.0 << 0 << 1 << 0.0;
}

void TestPDFHelpers::readingFraction() {
    QFETCH(bool, scroll);
    QFETCH(double, documentHeight);
    QFETCH(double, viewportHeight);
    QFETCH(double, offset);
    QFETCH(int, pageIndex);
    QFETCH(int, pageCount);
    QFETCH(double, fraction);
    std::optional<PDFController::ScrollMetrics> metrics;
    // When scroll is false the optional stays empty and the three sizes in the row go unused.
    if (scroll) metrics = PDFController::ScrollMetrics{documentHeight, viewportHeight, offset};
    // QCOMPARE compares doubles relative to their size, so the rows that expect 0.0 need an exact
    // zero.
    QCOMPARE(PDFController::readingFractionFrom(metrics, pageIndex, pageCount), fraction);
}

QUILLMERE_TEST_MAIN(TestPDFHelpers)
#include "tst_pdfhelpers.moc"
