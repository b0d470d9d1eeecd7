// labels: gui
// Page space (stored, lower-left origin) against QtPdf space (top-left) and the displayed page, on
// rotated pages and crop boxes that do not start at 0,0.
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "viewers/pdf/StudyPDFView.h"

#include <QPdfDocument>
#include <QtTest>

namespace {

// QRectF calls the smaller y its top, which in page space is the lower edge: this box spans y 600
// to 620. The box and the text both lie inside kCrop, so they show on the cropped pages too.
const QRectF kBox(150, 600, 50, 20);    // a black box, page space
const QPointF kTextOrigin(150, 300);    // baseline start of the grey text, page space
const QRectF kCrop(100, 200, 400, 500); // the offset crop box
const QPointF kGoToTarget(120, 400);    // where the GoTo link leads on page 5

struct PageCase {
    int rotate;
    bool cropped;
};
// The position in this list is the page index in the written document. Tests that name page 5 (90
// degrees, cropped) or 7 (270 degrees, cropped) depend on the order.
const QList<PageCase> kPages{{0, false}, {90, false}, {180, false}, {270, false},
                             {0, true},  {90, true},  {180, true},  {270, true}};

bool close(double a, double b, double eps) {
    return std::abs(a - b) <= eps;
}

// Compares the four edges, not position and size, so a width may differ by up to twice eps.
bool closeRect(const QRectF& a, const QRectF& b, double eps) {
    return close(a.left(), b.left(), eps) && close(a.top(), b.top(), eps) &&
           close(a.right(), b.right(), eps) && close(a.bottom(), b.bottom(), eps);
}

QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The bounding box of the pixels darker than the grey text.
QRect darkPixels(const QImage& image) {
    // A null rectangle united with another gives the other, so the first dark pixel starts the
    // box. Without one the result stays null.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        // The cast needs an image with 32 bits per pixel.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Red alone is enough, as the page holds black, grey and white. The text is drawn at
            // about 0.6 * 255 = 153 and its soft edges are lighter, so a limit of 60 leaves it
            // out.
            if (qRed(line[x]) < 60) box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

} // namespace

// Checks the conversions of PDFPageGeometry and StudyPDFView against what QtPdf reports and what
// is really painted. initTestCase writes one document with a page for each entry of kPages, all
// with the same text, box and links, and shows it in a single view that the tests share. A test
// that changes the scale or the selection therefore puts it back at its end.
class TestPDFGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textBoundsConvertToPageSpace_data();
    void textBoundsConvertToPageSpace();
    void displayTransformMatchesRendering_data();
    void displayTransformMatchesRendering();
    void linksAndTheirDestinations();
    void viewportMappingRoundTrips();
    void selectionLinesInPageSpace();

private:
    void addRows();
    // Declared before the view, which is given its address, so the view is destroyed first.
    QPdfDocument m_document;
    std::unique_ptr<StudyPDFView> m_view;
};

void TestPDFGeometry::initTestCase() {
    RawPdfWriter writer;
    for (const PageCase& c : kPages) {
        RawPdfWriter::Page page;
        page.mediaBox = QRectF(0, 0, 600, 800);
        if (c.cropped) page.cropBox = kCrop;
        page.rotate = c.rotate;
        page.content = "0.6 g " + RawPdfWriter::text(kTextOrigin.x(), kTextOrigin.y(), 20, "Hello world") +
                       RawPdfWriter::box(kBox, 0);
        RawPdfWriter::Link uri;
        // The same rectangle as the painted box, so the link area can be checked against the box's
        // displayed position.
        uri.rect = kBox;
        uri.action.kind = RawPdfWriter::Action::Uri;
        uri.action.text = "https://example.org/";
        RawPdfWriter::Link go;
        go.rect = QRectF(kTextOrigin, QSizeF(100, 16));
        go.action.kind = RawPdfWriter::Action::GoTo;
        go.action.page = 5;
        go.action.top = kGoToTarget.y();
        page.links = {uri, go};
        writer.addPage(page);
    }
    const QString path = PdfFixtures::writeRaw(writer, QStringLiteral("geometry.pdf"));
    // A failed check in here makes QtTest skip the test functions, which could not run without the
    // document.
    QCOMPARE(m_document.load(path), QPdfDocument::Error::None);
    m_view = std::make_unique<StudyPDFView>();
    m_view->resize(700, 900);
    m_view->setDocument(&m_document, path);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QVERIFY(m_view->popplerDocument());
}

void TestPDFGeometry::addRows() {
    QTest::addColumn<int>("page");
    for (int i = 0; i < kPages.size(); ++i) {
        // The row carries the index into kPages; row 5 is named "rotate 90, offset crop box".
        QTest::addRow("rotate %d%s", kPages[i].rotate, kPages[i].cropped ? ", offset crop box" : "") << i;
    }
}

void TestPDFGeometry::textBoundsConvertToPageSpace_data() {
    addRows();
}

void TestPDFGeometry::textBoundsConvertToPageSpace() {
    QFETCH(int, page);
    const PDFPageGeometry g = m_view->pageGeometry(page);
    // A quarter turn swaps the displayed sides: page 5 has a crop box of 400 x 500 and shows as
    // 500 x 400.
    const bool sideways = kPages[page].rotate % 180 != 0;
    const QSizeF crop = kPages[page].cropped ? kCrop.size() : QSizeF(600, 800);
    QCOMPARE(g.displaySize(), sideways ? crop.transposed() : crop);
    QCOMPARE(g.rotation(), kPages[page].rotate);
    QVERIFY(closeRect(g.cropBox(), kPages[page].cropped ? kCrop : QRectF(0, 0, 600, 800), 0.01));

    const QRectF qt = m_document.getAllText(page).boundingRectangle();
    const QRectF text = g.pageFromQtPdf(qt);
    // With the y axis pointing up, bottom() is the upper edge of the text and top() the lower one.
    // For the baseline at 300 they must stay below 318 and above 293, which leaves room for
    // ascenders and descenders.
    QVERIFY2(close(text.left(), kTextOrigin.x(), 3) && text.bottom() < kTextOrigin.y() + 18 &&
                 text.top() > kTextOrigin.y() - 7 && text.width() > 80,
             qPrintable(describe(text)));
    // And back.
    QVERIFY(closeRect(g.qtPdfFromPage(text), qt, 1e-9));
    const QPointF p(123.25, 456.5);
    QCOMPARE(g.pageFromQtPdf(g.qtPdfFromPage(p)), p);
    QCOMPARE(g.qtPdfFromPage(g.pageFromQtPdf(p)), p);
}

void TestPDFGeometry::displayTransformMatchesRendering_data() {
    addRows();
}

void TestPDFGeometry::displayTransformMatchesRendering() {
    QFETCH(int, page);
    const PDFPageGeometry g = m_view->pageGeometry(page);
    // Two pixels per point, so the tolerance of one point below equals two pixels.
    const double s = 2;
    const QImage image = m_view->renderUnfiltered(page, (g.displaySize() * s).toSize(), QRect());
    QVERIFY(!image.isNull());
    const QRect found = darkPixels(image);
    // On page 0 the box must appear at (150, 800 - 620 = 180), on page 4 at (150 - 100 = 50, 700 -
    // 620 = 80).
    const QRectF expected = g.displayFromPage(kBox);
    // Uses width and height because QRect's right() is the last pixel inside, one less than the
    // edge. Dividing by a double keeps the halves.
    const QRectF seen(found.x() / s, found.y() / s, found.width() / s, found.height() / s);
    QVERIFY2(closeRect(seen, expected, 1.0), qPrintable(describe(seen) + " vs " + describe(expected)));
    // The inverse maps the displayed box back onto the stored one.
    QVERIFY(closeRect(g.pageFromDisplay(expected), kBox, 1e-6));
}

void TestPDFGeometry::linksAndTheirDestinations() {
    for (int page = 0; page < kPages.size(); ++page) {
        const PDFPageGeometry g = m_view->pageGeometry(page);
        const QList<PDFPageLink> links = m_view->pageLinks(page);
        QCOMPARE(links.size(), 2);
        // Either order of the links is accepted. If neither has the wanted kind, links[1] is taken
        // and the kind check below fails.
        const PDFPageLink& uri = links[0].kind == PDFPageLink::Uri ? links[0] : links[1];
        const PDFPageLink& go = links[0].kind == PDFPageLink::GoTo ? links[0] : links[1];
        QCOMPARE(uri.kind, PDFPageLink::Uri);
        QCOMPARE(uri.url, QUrl(QStringLiteral("https://example.org/")));
        QVERIFY2(closeRect(uri.area, g.displayFromPage(kBox), 0.5),
                 qPrintable(QString::number(page) + describe(uri.area)));
        QCOMPARE(go.kind, PDFPageLink::GoTo);
        QCOMPARE(go.destination.page, 5);
        QVERIFY(go.destination.hasPoint);
        // /XYZ 120 400 on a page turned 90 degrees with an offset crop box.
        QVERIFY2(
            close(go.destination.point.y(), kGoToTarget.y(), 0.5),
            qPrintable(QStringLiteral("%1, %2").arg(go.destination.point.x()).arg(go.destination.point.y())));
        QVERIFY(close(go.destination.point.x(), kGoToTarget.x(), 0.5));
    }
}

void TestPDFGeometry::viewportMappingRoundTrips() {
    m_view->setScaleFactor(1.5);
    for (int page : {0, 5, 7}) {
        m_view->goToPage(page);
        const QPointF p(180, 610);
        const QPointF v = m_view->viewportFromPage(page, p);
        QVERIFY(m_view->pageRectInViewport(page).contains(v));
        QCOMPARE(m_view->pageAt(v, false), page);
        const QPointF back = m_view->pageFromViewport(page, v);
        QVERIFY(close(back.x(), p.x(), 1e-6) && close(back.y(), p.y(), 1e-6));
        // The area is compared because a quarter turn swaps width and height but keeps their
        // product: 50 * 20 * 1.5 * 1.5 = 2250.
        const QRectF r = m_view->viewportFromPage(page, kBox);
        QCOMPARE(r.width() * r.height(), kBox.width() * kBox.height() * 1.5 * 1.5);
    }
    // The view is shared, so the fixed scale must not reach the next test.
    m_view->setAutoScales(true);
}

void TestPDFGeometry::selectionLinesInPageSpace() {
    for (int page : {0, 5}) {
        const PDFPageGeometry g = m_view->pageGeometry(page);
        const QRectF text = g.pageFromQtPdf(m_document.getAllText(page).boundingRectangle());
        // Both ends lie one point inside the text at half its height, so they hit the first and
        // last letters. They are chosen in page space, where the line runs left to right, then
        // converted for selectText.
        const QPointF from = g.qtPdfFromPage(QPointF(text.left() + 1, text.center().y()));
        const QPointF to = g.qtPdfFromPage(QPointF(text.right() - 1, text.center().y()));
        m_view->setSelection(m_view->selectText(page, from, page, to));
        QCOMPARE(m_view->selection().text(), QStringLiteral("Hello world"));
        const QList<PDFSelectionLine> lines = m_view->selectionLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].page, page);
        QVERIFY2(closeRect(lines[0].bounds, text, 1.0), qPrintable(describe(lines[0].bounds)));
    }
    m_view->clearSelection();
}

QUILLMERE_TEST_MAIN(TestPDFGeometry)
#include "tst_pdfgeometry.moc"
