// labels: unit
// What a mouse drag selects on a page, on a slide made the way an old PostScript distiller made them:
// turned a quarter by /Rotate 90, every word a text object of its own, a TrueType font whose box is taller
// than the line spacing (so a line's box reaches into the lines around it) and a period whose ink is a
// small dot at the baseline.
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "viewers/pdf/PDFDocumentLoader.h"
#include "viewers/pdf/PDFTextSelector.h"

#include <QPdfDocument>
#include <QtTest>

namespace {

// Advance widths of the printable ASCII glyphs, in thousandths of the font size (Arial's metrics).
const int kWidths[] = {278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,
                       556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                       1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                       667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                       222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                       556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

constexpr double kFontSize = 24;
constexpr double kLineGap = 26; // baseline to baseline, less than the 1.33 times the size of a glyph box
constexpr double kLeft = 60;    // where the lines start, across the slide as shown
constexpr double kFirstBaseline = 120; // down the slide as shown

const QList<QByteArray> kLines{"Classes may implement several interfaces and extend one",
                               "to implement interfaces.", "The third line is as long as the first one"};

double advance(const QByteArray& text) {
    double w = 0;
    for (char c : text)
        w += kWidths[std::clamp(int(c) - 32, 0, 94)];
    return w * kFontSize / 1000;
}

// The font as the distiller kept a printer driver's bitmap font: Type 3, one procedure per glyph (here a
// block for its ink), each glyph's box the whole cell from descent to ascent, but the period's box only
// its dot. Returns the font dictionary and its objects, as RawPdfWriter::setFont takes them.
std::pair<QByteArray, QList<QByteArray>> bitmapFont() {
    QByteArray names, procs, widths;
    QList<QByteArray> objects;
    for (int c = 32; c <= 126; ++c) {
        const int wx = kWidths[c - 32];
        widths += QByteArray::number(wx) + " ";
        const bool letter = std::isalpha(c);
        if (!letter && c != ' ' && c != '.') continue;
        const QByteArray name = c == ' ' ? "space" : c == '.' ? "period" : QByteArray(1, char(c));
        const QByteArray w = QByteArray::number(wx);
        QByteArray proc;
        if (c == '.')
            proc = w + " 0 90 0 190 100 d1 90 0 100 100 re f";
        else if (c == ' ')
            proc = w + " 0 0 -325 " + w + " 1006 d1";
        else
            proc = w + " 0 0 -325 " + w + " 1006 d1 60 0 " + QByteArray::number(wx - 120) + " " +
                   (std::isupper(c) ? "716" : "519") + " re f";
        objects.append(RawPdfWriter::stream(proc));
        names += QByteArray::number(c) + " /" + name + " ";
        procs += "/" + name + " @" + QByteArray::number(objects.size() - 1) + " ";
    }
    return {"<< /Type /Font /Subtype /Type3 /FontBBox [-665 -325 2000 1006] /FontMatrix [0.001 0 0 0.001 0 "
            "0] /CharProcs << " +
                procs + ">> /Encoding << /Type /Encoding /Differences [" + names +
                "] >> /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>",
            objects};
}

// Writes the slide: its lines as shown, upright or turned a quarter (/Rotate 90, with the text drawn
// running up the unrotated page). Each word is placed on its own, as the distiller did.
QString writeSlide(int rotate) {
    RawPdfWriter w;
    w.setFont(bitmapFont().first, bitmapFont().second);
    for (int p = 0; p < 2; ++p) {
        RawPdfWriter::Page page;
        page.rotate = rotate;
        // Shown 792 wide and 612 high either way.
        page.mediaBox = rotate ? QRectF(0, 0, 612, 792) : QRectF(0, 0, 792, 612);
        for (int l = 0; l < kLines.size(); ++l) {
            const double down = kFirstBaseline + l * kLineGap;
            double across = kLeft;
            for (const QByteArray& word : kLines[l].split(' ')) {
                const QByteArray at = rotate ? "0 " + QByteArray::number(kFontSize) + " " +
                                                   QByteArray::number(-kFontSize) + " 0 " +
                                                   QByteArray::number(down) + " " + QByteArray::number(across)
                                             : QByteArray::number(kFontSize) + " 0 0 " +
                                                   QByteArray::number(kFontSize) + " " +
                                                   QByteArray::number(across) + " " +
                                                   QByteArray::number(612 - down);
                page.content += "BT /F1 1 Tf " + at + " Tm (" + word + ") Tj ET\n";
                across += advance(word + " ");
            }
        }
        w.addPage(page);
    }
    return PdfFixtures::writeRaw(w, QStringLiteral("old-producer-slide-%1.pdf").arg(rotate));
}

} // namespace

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
        const QString path = writeSlide(i ? 90 : 0);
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
