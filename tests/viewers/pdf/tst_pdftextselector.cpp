// labels: unit
// What a mouse drag selects on a page, on a slide made the way an old PostScript distiller made them
// (DistilledSlide), turned and upright.
#include "support/DistilledSlide.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "viewers/pdf/PDFDocumentLoader.h"
#include "viewers/pdf/PDFTextSelector.h"

#include <QPdfDocument>
#include <QtTest>


using namespace DistilledSlide;

class TestPDFTextSelector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dragPastTheEndOfAShortLine_data();
    void dragPastTheEndOfAShortLine();
    void dragToTheNextPageEndsAtTheShortLine_data();
    void dragToTheNextPageEndsAtTheShortLine();
    void doubleClickTakesTheWordOfItsLine();

private:
    struct Slide {
        std::unique_ptr<QPdfDocument> document;
        QList<PDFPageGeometry> geometry;
        PDFTextSelector selector;
    };
    Slide m_slides[2]; // upright, turned
};

void TestPDFTextSelector::initTestCase() {
    for (int i = 0; i < 2; ++i) {
        Slide& s = m_slides[i];
        const QString path = DistilledSlide::write(i ? 90 : 0);
        s.document = std::make_unique<QPdfDocument>();
        QCOMPARE(s.document->load(path), QPdfDocument::Error::None);
        s.geometry = PDFDocumentLayout::read(*s.document, path).geometry;
        QCOMPARE(s.geometry.size(), 2);
        QCOMPARE(s.geometry[0].rotation(), i ? 90 : 0);
        QCOMPARE(s.geometry[0].displaySize(), QSizeF(792, 612));
        s.selector.setDocument(s.document.get(), [&s](int page) { return s.geometry.value(page); });
    }
}

void TestPDFTextSelector::dragPastTheEndOfAShortLine_data() {
    QTest::addColumn<int>("slide");
    QTest::addColumn<double>("past"); // how far past the line's end the drag ends
    QTest::addColumn<double>("lower"); // how far below the middle of the line's letters
    for (int slide : {0, 1}) {
        const char* how = slide ? "turned" : "upright";
        for (double past : {2.0, 15.0, 60.0, 135.0})
            QTest::addRow("%s, %g past the end", how, past) << slide << past << 0.0;
        QTest::addRow("%s, at the top of its capitals", how) << slide << 60.0 << -9.0;
        QTest::addRow("%s, slightly lower", how) << slide << 60.0 << 4.0;
        QTest::addRow("%s, at its baseline", how) << slide << 15.0 << 6.0;
    }
}

void TestPDFTextSelector::dragPastTheEndOfAShortLine() {
    QFETCH(int, slide);
    QFETCH(double, past);
    QFETCH(double, lower);
    Slide& s = m_slides[slide];
    const PDFPageGeometry& g = s.geometry[0];
    // The second line is shorter than the first, whose box reaches down into it.
    const double middle = kFirstBaseline + kLineGap - 6;
    const QPointF start(kLeft + 1, middle);
    const QPointF end(kLeft + advance(kLines[1]) + past, middle + lower);
    const PDFTextSelection sel = s.selector.selectText(0, g.qtPdfFromDisplay(start), 0, g.qtPdfFromDisplay(end));
    QCOMPARE(sel.text(), QStringLiteral("to implement interfaces."));
    // Backwards, from past the end to the start, the same.
    QCOMPARE(s.selector.selectText(0, g.qtPdfFromDisplay(end), 0, g.qtPdfFromDisplay(start)).text(),
             QStringLiteral("to implement interfaces."));
}

void TestPDFTextSelector::dragToTheNextPageEndsAtTheShortLine_data() {
    QTest::addColumn<int>("slide");
    QTest::newRow("upright") << 0;
    QTest::newRow("turned") << 1;
}

void TestPDFTextSelector::dragToTheNextPageEndsAtTheShortLine() {
    QFETCH(int, slide);
    Slide& s = m_slides[slide];
    const double middle = kFirstBaseline + kLineGap - 6;
    const QPointF start(kLeft + 1, middle + kLineGap);
    const QPointF end(kLeft + advance(kLines[1]) + 60, middle - 8);
    const PDFTextSelection sel = s.selector.selectText(0, s.geometry[0].qtPdfFromDisplay(start), 1,
                                                       s.geometry[1].qtPdfFromDisplay(end));
    QCOMPARE(sel.ranges.size(), 2);
    QCOMPARE(sel.ranges[0].text.simplified(), QString::fromLatin1(kLines[2]));
    QCOMPARE(sel.ranges[1].text.simplified(), QString::fromLatin1(kLines[0] + " " + kLines[1]));
}

void TestPDFTextSelector::doubleClickTakesTheWordOfItsLine() {
    Slide& s = m_slides[1];
    const PDFPageGeometry& g = s.geometry[0];
    // In the upper part of "interfaces" on the short line, where the line above's box reaches.
    const double x = kLeft + advance("to implement inter");
    const PDFTextRange word = s.selector.wordAt(0, g.qtPdfFromDisplay(QPointF(x, kFirstBaseline + kLineGap - 15)));
    QCOMPARE(word.text, QStringLiteral("interfaces"));
    QCOMPARE(word.page, 0);
    QVERIFY(word.boundsKnown && !word.bounds.isEmpty());
}

QUILLMERE_TEST_GUILESS_MAIN(TestPDFTextSelector)
#include "tst_pdftextselector.moc"
