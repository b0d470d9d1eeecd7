// labels: gui
#include "support/DistilledSlide.h"
#include "support/ImageMatch.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "app/ViewerBridge.h"
#include "focus/FocusEngine.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/LinkOpener.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFHighlightRects.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Page space of RawPdfWriter::textPage: line i (0 is the "Page n" heading) has its baseline at 720 - 14 i.
QPointF inLine(int line, double x = 80) {
    return QPointF(x, 720 - 14 * line + 4);
}

// Writes of one field of a record, counted.
int writesOf(const QSignalSpy& spy, int field) {
    // The first argument of the signal is the field that changed. One save writes several fields,
    // so counting a single field tells how many saves there were.
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.at(0).toInt() == field;
    return n;
}

// Runs a search to its end.
void searchToTheEnd(PDFController& controller, const QString& query) {
    // Results come from outside this thread, so the event loop has to run until searching() turns
    // false. Running out of time gives only a warning here; the checks of the calling test then
    // decide.
    controller.search(query);
    if (!QTest::qWaitFor([&] { return !controller.searching(); }, 10000)) qWarning("search did not end");
}

// A controller with the bridge it is attached to. Both are held by pointer, so their addresses
// stay the same when open() hands the struct out and the controller's link to the bridge stays
// good. Members are destroyed in reverse order, so the controller goes before the bridge. view()
// reads through the controller and must not be called after controller.reset().
struct Opened {
    std::unique_ptr<ViewerBridge> bridge = std::make_unique<ViewerBridge>();
    std::unique_ptr<PDFController> controller = std::make_unique<PDFController>();
    StudyPDFView* view() const { return controller->pdfView(); }
};

} // namespace

// Tests the PDF controller against a real view and a real data folder. A typical test imports a
// PDF as a Resource, sets fields of that record, opens it with open(), drives it through the
// bridge, the scroll bar or the mouse, and then compares the record, the bridge and the view.
// Saving, restoring and searching finish later on the event loop, hence the QTRY checks for what
// must happen and the fixed waits for what must not.
class TestPDFController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row it added, with init() and cleanup() around each run.
    void failedOpen_data();
    void failedOpen();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void restoreClampsAndPositions_data();
    void restoreClampsAndPositions();
    void reopeningReturnsToTheSamePlace_data();
    void reopeningReturnsToTheSamePlace();
    void sizesReadLaterKeepThePlace();
    void untouchedDocumentsStayAtTheStart_data();
    void untouchedDocumentsStayAtTheStart();
    void savesOnceAfterTheQuietPeriod();
    void scrollingSavesOnceAfterItStops();
    void detachSavesAtOnceAndEndsTheTimers();
    void detachBeforeTheRestoreMovesNothing();
    void attachIsOneTime();
    void progressFollowsTheFurthestPoint();
    void bridgeAnchorsAndJumps();
    void bridgeSlotsOutliveNoController();

    void searchFindsCaseInsensitively();
    void searchStartsAtTheReaderAndWraps_data();
    void searchStartsAtTheReaderAndWraps();
    void blankAndFruitlessSearches();
    void searchArrivesPageByPageAndStopsWhenTheQueryChanges();
    void searchFindsPhrasesAcrossLinesAndHyphenatedWords();

    void outlineFlattensDepthFirst();
    void outlineRowsGoWhereTheyLead();
    void documentWithoutOutline();

    void themeFollowsTheRecord();
    void themeSetAgainStillWrites();

    void highlightTwoLines();
    void highlightAcrossPages();
    void rotatedSelectionIsLineByLine_data();
    void rotatedSelectionIsLineByLine();
    void mouseDragOnADistilledSlideHighlightsTheLine();
    void highlightCategoryColours();
    void malformedRectanglesDrawWhatIsValid_data();
    void malformedRectanglesDrawWhatIsValid();
    void jumpToHighlight();
    void removeAndRedraw();

    void captureSizes_data();
    void captureSizes();
    void captureIsThePageOnWhiteWithoutTheTheme();
    void hugeCaptureIsBounded();
    void thinCaptureNearTheBottomIsItsRegionOfTheWholePage_data();
    void thinCaptureNearTheBottomIsItsRegionOfTheWholePage();

    void linksFollowTheRules();

private:
    // Pass false for waitForRestore when the test looks at the time before the stored place is
    // restored, or when the file is expected to fail.
    Opened open(Resource* resource, QSize size = QSize(800, 600), bool waitForRestore = true);
    // Written once in initTestCase() and shared by the tests. They import it and damage the stored
    // copy in the PDFs folder, so this file stays whole for the next test.
    QString m_twelve; // 12 numbered pages
    // Takes the place of the desktop during a test: init() installs it and cleanup() takes it out,
    // so that a clicked link ends up in a list instead of starting a browser.
    FakeLinkOpener m_links;
    // Bound to a part of m_links, so it has to be declared after it: members are initialised in
    // the order of their declaration.
    QList<QUrl>& m_opened = m_links.opened; // the links handed to the desktop
};

// Runs once before the tests. Without the store no Resource can be made, so a failure here stops
// the whole program with the store's own error text.
void TestPDFController::initTestCase() {
    QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
    m_twelve = PdfFixtures::writeNumberedPdf(QStringLiteral("twelve.pdf"), 12, 30);
    QVERIFY(!m_twelve.isEmpty());
}

// Runs before each test and each data row, so that application state and opened links of an
// earlier one cannot leak into the next.
void TestPDFController::init() {
    AppState::shared().resetForTesting();
    m_opened.clear();
    setLinkOpenerForTesting(&m_links);
}

// Runs after a failed test too. Without it, a check that fails during Lock would leave the session
// running, and the links of later tests would be parked instead of opened.
void TestPDFController::cleanup() {
    if (FocusEngine::shared().session()) FocusEngine::shared().end();
    setLinkOpenerForTesting(nullptr);
}

// Brings a record on screen the way the application does, but with short delays. Timeouts give
// warnings rather than failures, because QVERIFY cannot be used in a function that returns a
// value; the caller's checks then fail with the warning above them.
Opened TestPDFController::open(Resource* resource, QSize size, bool waitForRestore) {
    Opened o;
    // The view gets its size and is on screen before attach(), so that the stored place is
    // restored into a viewport of the final size.
    o.view()->resize(size);
    o.view()->show();
    if (!QTest::qWaitForWindowExposed(o.view())) qWarning("view not exposed");
    // Both delays are set before attach() starts the work they apply to. With 20 and 40 ms most
    // tests need not wait for the real quiet periods; tests of those periods put the real
    // constants back or do without open().
    o.controller->setRestoreDelayForTesting(20);
    o.controller->setSaveDebounceForTesting(40);
    o.controller->attach(resource, o.bridge.get());
    // The file is opened on a worker.
    if (!QTest::qWaitFor([&] { return !o.controller->isLoading(); }, 5000)) qWarning("not loaded");
    // A document that failed is not restored, so waiting for it would just use up the two seconds.
    if (waitForRestore && !o.controller->failed()) {
        if (!QTest::qWaitFor([&] { return o.controller->restored(); }, 2000)) qWarning("not restored");
    }
    return o;
}

// ---- Opening ----

void TestPDFController::failedOpen_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no file name") << "none";
    QTest::newRow("file removed from PDFs") << "removed";
    QTest::newRow("name that leaves the folder") << "escape";
    QTest::newRow("not a PDF") << "garbage";
}

// Whatever the reason for the failure, the controller ends in the same state: no pages, no
// highlighting, no anchor, no image, and a record that is left as it was.
void TestPDFController::failedOpen() {
    QFETCH(QString, how);
    Resource* r = PdfFixtures::importPdf(m_twelve);
    QVERIFY(r);
    if (how == QLatin1String("none")) {
        r->setFileName(std::nullopt);
    } else if (how == QLatin1String("removed")) {
        // The record keeps its file name, so the controller learns that the file is gone only when
        // it opens it.
        QVERIFY(QFile::remove(dataFilePath(pdfsFolderURL(), *r->fileName())));
    } else if (how == QLatin1String("escape")) {
        // A real PDF just outside the folder must not be reached through the record's name.
        QFile::copy(m_twelve, dataFolderURL() + QStringLiteral("/outside.pdf"));
        r->setFileName(QStringLiteral("../outside.pdf"));
    } else {
        QFile f(dataFilePath(pdfsFolderURL(), *r->fileName()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The header is right on purpose: a check of the first bytes alone would take this for a
        // PDF.
        f.write("%PDF-1.4 this is not really a PDF at all");
    }
    Opened o = open(r, QSize(800, 600), false);
    QVERIFY(o.controller->failed());
    QCOMPARE(o.controller->pageCount(), 0);
    QVERIFY(!o.bridge->canHighlight());
    QCOMPARE(o.bridge->currentAnchor(), std::nullopt);
    bool called = false;
    // The callback has to come even without a document, and before captureRegion() returns: called
    // is checked right after it, with no event loop in between. A caller waiting for its image
    // would otherwise wait for ever.
    o.bridge->captureRegion(QRectF(0, 0, 100, 100), [&](std::optional<QImage> image) {
        called = true;
        // Inside the lambda a failing QVERIFY returns from the lambda alone. The failure is still
        // recorded and fails the test.
        QVERIFY(!image);
    });
    QVERIFY(called);
    QTest::qWait(80); // nothing is restored: waits for the absence of it
    QVERIFY(!o.controller->restored());
    // -1 is the value of a record without a saved point. A save after the failed opening would
    // have replaced it.
    QCOMPARE(r->pdfPointY(), -1.0);
}

void TestPDFController::failureSaysWhy_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("failure");
    QTest::newRow("removed") << "removed" << int(PDFController::Failure::missing);
    QTest::newRow("password") << "protected" << int(PDFController::Failure::protected_);
    QTest::newRow("cut short") << "truncated" << int(PDFController::Failure::damaged);
    QTest::newRow("not a PDF") << "garbage" << int(PDFController::Failure::damaged);
}

// Each way of breaking the file has to lead to its own reason, so that the reader can be told what
// is wrong. A file cut short and one with nonsense inside both count as damaged.
void TestPDFController::failureSaysWhy() {
    QFETCH(QString, how);
    QFETCH(int, failure);
    const QString source = how == QLatin1String("protected")
                               ? QStringLiteral(QUILLMERE_FIXTURES "/pdf/protected.pdf")
                               : m_twelve;
    Resource* r = PdfFixtures::importPdf(source);
    QVERIFY(r);
    // Except for the protected file, the import gets a good PDF and the damage is done afterwards
    // to the stored copy. So the failure comes from opening it, not from importing it.
    const QString stored = dataFilePath(pdfsFolderURL(), *r->fileName());
    if (how == QLatin1String("removed")) {
        QVERIFY(QFile::remove(stored));
    } else if (how == QLatin1String("truncated")) {
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(120)); // the header and the start of the first object
    } else if (how == QLatin1String("garbage")) {
        QFile f(stored);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("%PDF-1.4 this is not really a PDF at all");
    }
    Opened o = open(r, QSize(800, 600), false);
    QVERIFY(o.controller->failed());
    QCOMPARE(int(o.controller->failure()), failure);
    QVERIFY(!o.bridge->canHighlight());
}

// The document has 12 pages, numbered from 0. A stored index of 40 is therefore brought down to 11
// and -3 leaves the view on page 0. A stored y of -1 stands for no saved point, and the top edge
// of the page, 792, is expected instead.
void TestPDFController::restoreClampsAndPositions_data() {
    QTest::addColumn<qint64>("storedPage");
    QTest::addColumn<double>("storedY");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("topY"); // page-space y at the top of the view, -1 to skip
    QTest::newRow("default point: top of the page") << qint64(3) << -1.0 << 3 << 792.0;
    QTest::newRow("saved point") << qint64(5) << 400.0 << 5 << 400.0;
    QTest::newRow("index beyond the document") << qint64(40) << -1.0 << 11 << -1.0;
    QTest::newRow("negative index goes nowhere") << qint64(-3) << -1.0 << 0 << -1.0;
}

// The place is written to the record before the opening, as an earlier session would have left it.
void TestPDFController::restoreClampsAndPositions() {
    QFETCH(qint64, storedPage);
    QFETCH(double, storedY);
    QFETCH(int, page);
    QFETCH(double, topY);
    Resource* r = PdfFixtures::importPdf(m_twelve);
    r->setPdfPageIndex(storedPage);
    r->setPdfPointX(0);
    r->setPdfPointY(storedY);
    Opened o = open(r);
    QCOMPARE(o.controller->pageCount(), 12);
    QCOMPARE(o.controller->pageIndex(), page);
    if (topY >= 0) {
        const PDFDestination d = o.view()->currentDestination();
        QCOMPARE(d.page, page);
        // The scroll bar moves in whole pixels, and a pixel is 1/scale points high. At a scale of
        // 1.25 the place may be off by 0.8 points, plus 0.01 for rounding.
        QVERIFY2(std::abs(d.point.y() - topY) <= 1.0 / o.view()->scaleFactor() + 0.01,
                 qPrintable(QString::number(d.point.y())));
    }
}

namespace {
// Pages with the same kind of text as m_twelve, but shown turned by rotate degrees. Four of them
// leave enough height below page 2 for its top edge to be scrolled to the top of the view.
QString rotatedDocument(int rotate, int pages = 4) {
    RawPdfWriter w;
    for (int i = 0; i < pages; ++i) {
        QList<QByteArray> lines{"Page " + QByteArray::number(i + 1)};
        for (int k = 0; k < 30; ++k)
            lines.append("Line " + QByteArray::number(k + 1) + " of page " + QByteArray::number(i + 1));
        RawPdfWriter::Page page = RawPdfWriter::textPage(lines);
        page.rotate = rotate;
        w.addPage(page);
    }
    return PdfFixtures::writeRaw(w, QStringLiteral("rotated-%1.pdf").arg(rotate));
}
} // namespace

void TestPDFController::reopeningReturnsToTheSamePlace_data() {
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QString>("where");
    QTest::newRow("top edge in the gap") << 0 << "gap";
    QTest::newRow("top edge on the page above") << 0 << "above";
    QTest::newRow("inside a page") << 0 << "inside";
    QTest::newRow("rotated 90, on the page above") << 90 << "above";
    QTest::newRow("rotated 180, inside a page") << 180 << "inside";
    QTest::newRow("rotated 270, in the gap") << 270 << "gap";
}

// Leaves a document at a given place, opens it again and compares the scroll bar. The saved page
// and point are in page space, so turned pages check that the way there and back through the
// rotation ends at the same pixel.
void TestPDFController::reopeningReturnsToTheSamePlace() {
    QFETCH(int, rotate);
    QFETCH(QString, where);
    Resource* r = PdfFixtures::importPdf(rotate ? rotatedDocument(rotate) : m_twelve);
    int value = 0;
    {
        Opened o = open(r);
        StudyPDFView* v = o.view();
        QScrollBar* bar = v->verticalScrollBar();
        // Page 2's top edge relative to the view's top edge, as the reader left it.
        const int offset = where == QLatin1String("gap")     ? -StudyPDFView::kPageSpacing / 2
                           : where == QLatin1String("above") ? -100
                                                             : 150;
        // The page's top in the viewport is the distance still to scroll, so adding it puts page 2
        // exactly at the top edge. The offset then moves on from there: -100 leaves 100 pixels of
        // page 1 in sight, 150 goes that far into page 2.
        bar->setValue(bar->value() + int(v->pageRectInViewport(1).top()) + offset);
        // Read back rather than computed, since the bar may have limited the value to its range.
        value = bar->value();
        // Detaching saves the page the controller knows, so the tracking has to have caught up
        // with the scroll bar first.
        QTRY_COMPARE(o.controller->pageIndex(), 1);
        o.controller->detach();
    }
    // In the rows with the top edge above page 2 or in the gap, the record still names page 2. The
    // saved point must therefore be able to lie outside its own page.
    QCOMPARE(r->pdfPageIndex(), 1);
    Opened again = open(r);
    QCOMPARE(again.controller->pageIndex(), 1);
    // One pixel is allowed for rounding between page space and the whole pixels of the scroll bar.
    QVERIFY2(
        std::abs(again.view()->verticalScrollBar()->value() - value) <= 1,
        qPrintable(
            QStringLiteral("%1 instead of %2").arg(again.view()->verticalScrollBar()->value()).arg(value)));
}

// When a true size replaces an estimate, everything below that page shifts. The view has to move
// along, so that the reader keeps seeing the same lines.
void TestPDFController::sizesReadLaterKeepThePlace() {
    // Pages far from the saved place are shown with estimated sizes until the loader has read them all.
    RawPdfWriter w;
    for (int i = 0; i < 60; ++i) {
        RawPdfWriter::Page page = RawPdfWriter::textPage({"Page " + QByteArray::number(i + 1)});
        // Pages 1, 4, 7 and so on are 300 points high instead of 792. That makes 15 of the 45
        // pages above the saved one; if they were all taken for 792 at first, the saved place
        // would shift by 15 * 492 = 7380 points.
        if (i % 3 == 1) page.mediaBox = QRectF(0, 0, 612, 300);
        w.addPage(page);
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("mixed-many.pdf")));
    r->setPdfPageIndex(45);
    r->setPdfPointX(0);
    r->setPdfPointY(500);
    Opened o = open(r);
    // Page 10 is one of the short pages and far from page 45, so its true size shows that the
    // reading has got beyond the neighbourhood of the saved place.
    QTRY_COMPARE(o.view()->pageDisplaySize(10), QSizeF(612, 300)); // read after the first page was shown
    QCOMPARE(o.controller->pageIndex(), 45);
    const PDFDestination d = o.view()->currentDestination();
    QCOMPARE(d.page, 45);
    QVERIFY2(std::abs(d.point.y() - 500) <= 1.5, qPrintable(QString::number(d.point.y())));
}

void TestPDFController::untouchedDocumentsStayAtTheStart_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("mixed page sizes") << "mixed";
    QTest::newRow("one page") << "one";
}

// Opening a document and closing it unread must not move it or count as progress. Pages of
// different widths and heights and a single tall page are the cases where the computed top of page
// 0 could differ from scroll position 0.
void TestPDFController::untouchedDocumentsStayAtTheStart() {
    QFETCH(QString, kind);
    RawPdfWriter w;
    if (kind == QLatin1String("mixed")) {
        for (const QRectF& box : {QRectF(0, 0, 300, 420), QRectF(0, 0, 1224, 792), QRectF(0, 0, 612, 1008),
                                  QRectF(0, 0, 420, 300)}) {
            RawPdfWriter::Page page = RawPdfWriter::textPage({"A page"});
            page.mediaBox = box;
            w.addPage(page);
        }
    } else {
        RawPdfWriter::Page page = RawPdfWriter::textPage({"Only page"});
        page.mediaBox = QRectF(0, 0, 612, 1800); // taller than the view
        w.addPage(page);
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, kind + QStringLiteral(".pdf")));
    // The first round starts from a record without a saved point, the second from the one that the
    // first round saved. A place that is saved slightly off would show up as a drift in the
    // second.
    for (int round = 0; round < 2; ++round) {
        Opened o = open(r);
        // A point of 0 or more shows that the save has happened. The pending flag alone would not
        // do, as it is also false before the save has been armed.
        QTRY_VERIFY(r->pdfPointY() >= 0 && !o.controller->isSavePending());
        QCOMPARE(o.controller->pageIndex(), 0);
        QCOMPARE(o.view()->verticalScrollBar()->value(), 0);
        QCOMPARE(r->pdfPageIndex(), 0);
        QCOMPARE(r->progress(), 0.0);
        o.controller->detach();
    }
}

// Measures the real delays, which is why it sets up the view itself: open() would shorten them.
void TestPDFController::savesOnceAfterTheQuietPeriod() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    r->setPdfPageIndex(2);
    // Connected after the page index is set, so that the test's own write is not among those
    // counted.
    QSignalSpy writes(r, &Record::changed);
    Opened o;
    o.view()->resize(800, 600);
    o.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(o.view()));
    QElapsedTimer clock;
    // Started before attach(), so the time for loading the file is included. That can make the
    // measured time longer but not shorter, and so only a lower limit is checked.
    clock.start();
    o.controller->attach(r, o.bridge.get());
    // Untouched: the restore runs after 0.25 s and the save 0.4 s later.
    QTRY_VERIFY_WITH_TIMEOUT(writesOf(writes, Resource::PdfPointY) > 0, 3000);
    const qint64 elapsed = clock.elapsed();
    // With 250 and 400 ms the save may come no earlier than after 620 ms; the 30 ms allow for
    // timers that fire a little early.
    QVERIFY2(elapsed >= PDFController::kRestoreDelayMs + PDFController::kSaveDebounceMs - 30,
             qPrintable(QString::number(elapsed)));
    QCOMPARE(r->pdfPageIndex(), 2);
    QVERIFY(r->pdfPointY() >= 0);
    QCOMPARE(r->progress(), o.controller->readingFraction());
    // Two full pages of twelve lie above the view, so the fraction is close to 2/12 = 0.167.
    QVERIFY(r->progress() > 0.15 && r->progress() < 0.2); // page 3 of 12, at its top
    QTest::qWait(PDFController::kSaveDebounceMs + 100);   // waits for the absence of a second write
    QCOMPARE(writesOf(writes, Resource::PdfPointY), 1);
}

// Each movement has to start the quiet period anew, so that a long scroll ends in one write
// instead of a stream of them.
void TestPDFController::scrollingSavesOnceAfterItStops() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    // Restoring leads to a save of its own. It has to be over before the spy is connected, or it
    // would be counted with the scrolling.
    QTRY_VERIFY(!o.controller->isSavePending());
    // The 40 ms set by open() are shorter than the 50 ms between two steps below, so each step
    // would be saved.
    o.controller->setSaveDebounceForTesting(PDFController::kSaveDebounceMs);
    QSignalSpy writes(r, &Record::changed);
    QScrollBar* bar = o.view()->verticalScrollBar();
    // Twenty steps of 50 ms take about a second, more than twice the quiet period of 0.4 s. A save
    // that was merely delayed from the first step, and not put off by the later ones, would fall
    // inside the loop.
    for (int i = 0; i < 20; ++i) {
        bar->setValue(bar->value() + 37);
        QTest::qWait(50); // steps inside the quiet time: waits for the absence of a write
    }
    QCOMPARE(writesOf(writes, Resource::PdfPointY), 0);
    QElapsedTimer quiet;
    quiet.start();
    QTRY_VERIFY(writesOf(writes, Resource::PdfPointY) == 1);
    // The clock starts after the loop's last wait, when 50 ms of the quiet period have already
    // gone by. Those and 10 ms for timer accuracy make the 60.
    QVERIFY(quiet.elapsed() >= PDFController::kSaveDebounceMs - 60);
    QTest::qWait(PDFController::kSaveDebounceMs + 100); // waits for the absence of a second write
    QCOMPARE(writesOf(writes, Resource::PdfPointY), 1);
}

// Closing a document must not lose the last movement, and nothing of the controller may touch the
// record afterwards.
void TestPDFController::detachSavesAtOnceAndEndsTheTimers() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    o.controller->setSaveDebounceForTesting(PDFController::kSaveDebounceMs);
    o.view()->goToPage(7);
    // Makes sure there is something left to save; without it the checks after detach() could pass
    // on a save made earlier.
    QVERIFY(o.controller->isSavePending());
    o.controller->detach();
    QVERIFY(o.controller->isDetached());
    QVERIFY(!o.controller->isSavePending());
    QCOMPARE(r->pdfPageIndex(), 7);
    // A later write of the record is not overwritten by a save left armed.
    r->setPdfPageIndex(1);
    // The view itself can still scroll after detach(). What counts is that this neither arms a
    // save nor changes the page the controller reports.
    o.view()->goToPage(9);
    QTest::qWait(PDFController::kSaveDebounceMs + 100); // waits for the absence of a write
    QCOMPARE(r->pdfPageIndex(), 1);
    QCOMPARE(o.controller->pageIndex(), 7); // page tracking ended too
}

// A document closed at once after loading still shows its first page, although the record names
// another.
void TestPDFController::detachBeforeTheRestoreMovesNothing() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    r->setPdfPageIndex(6);
    Opened o = open(r, QSize(800, 600), false);
    o.controller->setRestoreDelayForTesting(PDFController::kRestoreDelayMs);
    o.controller->detach();
    QTest::qWait(PDFController::kRestoreDelayMs + 100); // waits for the absence of a restore
    QVERIFY(!o.controller->restored());
    QCOMPARE(o.view()->currentPage(), 0);
    // A save on detaching would have put the 0 that the view shows in place of the stored 6, and
    // the reader's place would be lost.
    QCOMPARE(r->pdfPageIndex(), 6);
    o.controller.reset(); // the controller goes while the bridge stays
    QCOMPARE(o.bridge->currentAnchor(), std::nullopt);
}

// A controller belongs to the first record and bridge it gets. A second attach() has no effect,
// neither on the controller nor on the bridge passed to it.
void TestPDFController::attachIsOneTime() {
    Resource* a = PdfFixtures::importPdf(m_twelve, QStringLiteral("A"));
    Resource* b = PdfFixtures::importPdf(m_twelve, QStringLiteral("B"));
    // The second record has a theme of its own, so that a partial takeover would show in theme()
    // as well.
    b->setPdfTheme(QStringLiteral("dark"));
    Opened o = open(a);
    ViewerBridge other;
    o.controller->attach(b, &other);
    QCOMPARE(o.controller->resource(), a);
    QCOMPARE(o.controller->bridge(), o.bridge.get());
    QCOMPARE(o.controller->theme(), PDFTheme::auto_);
    QVERIFY(!other.canHighlight());
}

// The saved page follows the reader in both directions, whereas progress keeps the highest value
// reached.
void TestPDFController::progressFollowsTheFurthestPoint() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    QScrollBar* bar = o.view()->verticalScrollBar();
    // Progress is measured along the scroll range, so the middle of the bar is 0.5, give or take
    // the rounding to a pixel.
    bar->setValue(bar->maximum() / 2);
    QTRY_VERIFY(std::abs(r->progress() - 0.5) < 0.01);
    bar->setValue(0);
    QTRY_VERIFY(!o.controller->isSavePending());
    // Longer than the 40 ms save delay set by open(), so a save that lowered the progress would
    // have run by now.
    QTest::qWait(60); // progress never falls: waits for the absence of a change
    QCOMPARE(r->pdfPageIndex(), 0);
    QVERIFY(std::abs(r->progress() - 0.5) < 0.01);
    bar->setValue(bar->maximum());
    // At the end of the range the value has to be exactly 1, as a document that stops at 0.99
    // would not count as finished.
    QTRY_COMPARE(r->progress(), 1.0);
    QCOMPARE(o.controller->pageIndex(), 11);
}

// The bridge is how the rest of the application reaches the viewer. Its page numbers are limited
// to the document: 99 leads to the last page, 11, and -4 to page 0.
void TestPDFController::bridgeAnchorsAndJumps() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    QVERIFY(o.bridge->canHighlight());
    QCOMPARE(o.bridge->currentAnchor(), std::optional<Anchor>(Anchor::page(0)));
    o.bridge->jump(Anchor::page(99));
    QTRY_COMPARE(o.controller->pageIndex(), 11);
    QCOMPARE(o.bridge->currentAnchor(), std::optional<Anchor>(Anchor::page(11)));
    o.bridge->jump(Anchor::page(-4));
    QTRY_COMPARE(o.controller->pageIndex(), 0);
    o.bridge->jump(Anchor::page(5));
    QTRY_COMPARE(o.controller->pageIndex(), 5);
    // Times and scroll fractions are not places in a PDF. Such anchors have to be ignored rather
    // than be read as a page number.
    const int value = o.view()->verticalScrollBar()->value();
    o.bridge->jump(Anchor::time(30));
    o.bridge->jump(Anchor::scroll(0.9));
    QCOMPARE(o.view()->verticalScrollBar()->value(), value);
}

// The bridge can outlive the controller, and its callers do not know that. Its calls must then do
// nothing, except that a capture still answers, once and without an image.
void TestPDFController::bridgeSlotsOutliveNoController() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    o.controller.reset();
    QCOMPARE(o.bridge->currentAnchor(), std::nullopt);
    o.bridge->jump(Anchor::page(3));
    o.bridge->addHighlight(HighlightCategory::keyIdea);
    int calls = 0;
    o.bridge->captureRegion(QRectF(10, 10, 200, 200), [&](std::optional<QImage> image) {
        ++calls;
        QVERIFY(!image);
    });
    QCOMPARE(calls, 1);
    QCOMPARE(r->highlights().size(), 0);
}

// ---- Search ----

namespace {
// Twelve pages with "photosynthesis" on pages 2, 5 and 9, twice on page 5. That makes four
// matches, with pages before, between and after them for the reader to start from.
QString searchDocument() {
    RawPdfWriter w;
    for (int i = 0; i < 12; ++i) {
        QList<QByteArray> lines{"Page " + QByteArray::number(i + 1), "Plants need light and water."};
        if (i == 2 || i == 5 || i == 9) lines.append("Here photosynthesis makes sugar.");
        if (i == 5) lines.append("And photosynthesis again on the same page.");
        w.addPage(RawPdfWriter::textPage(lines));
    }
    return PdfFixtures::writeRaw(w, QStringLiteral("search.pdf"));
}
} // namespace

// Follows one search from the query to its clearing: the list of matches, their marks in the view,
// the current match and the text published through the bridge.
void TestPDFController::searchFindsCaseInsensitively() {
    Resource* r = PdfFixtures::importPdf(searchDocument());
    Opened o = open(r);
    QSignalSpy results(o.controller.get(), &PDFController::searchResultsChanged);
    // The blanks around the query are dropped and its capital does not matter.
    searchToTheEnd(*o.controller, QStringLiteral(" \tPhotosynthesis  "));
    QVERIFY(results.size() >= 1);
    QCOMPARE(o.controller->searchResults().size(), 4);
    QList<int> pages;
    for (const PDFTextSelection& m : o.controller->searchResults()) {
        pages.append(m.firstPage());
        // The text of a match is taken from the page, so it has the page's small letter and not
        // the capital of the query.
        QCOMPARE(m.text(), QStringLiteral("photosynthesis"));
    }
    QCOMPARE(pages, (QList<int>{2, 5, 5, 9}));
    QVERIFY(!o.controller->noMatches());
    QCOMPARE(o.view()->highlightedSelectionCount(), 4);
    // The current match is selected and published.
    QCOMPARE(o.controller->searchIndex(), 0);
    QCOMPARE(o.bridge->selectedText(), QStringLiteral("photosynthesis"));
    QTRY_COMPARE(o.controller->pageIndex(), 2);
    // Stepping goes round in both directions: back from match 0 leads to match 3, the last of
    // four, and forward from there to 0 again.
    o.controller->stepMatch(-1);
    QCOMPARE(o.controller->searchIndex(), 3);
    QTRY_COMPARE(o.controller->pageIndex(), 9);
    o.controller->stepMatch(1);
    QCOMPARE(o.controller->searchIndex(), 0);
    // An edit of the query clears everything at once.
    o.controller->clearSearch();
    QVERIFY(o.controller->searchResults().isEmpty());
    QCOMPARE(o.view()->highlightedSelectionCount(), 0);
    QCOMPARE(o.bridge->selectedText(), QString());
}

// The current match is the first one on or after the reader's page. From page 6 that is 9, as 2
// and 5 lie behind; from page 5 it is on the page itself; from page 10 none follows, so the search
// goes round to 2.
void TestPDFController::searchStartsAtTheReaderAndWraps_data() {
    QTest::addColumn<int>("readerPage");
    QTest::addColumn<int>("currentPage");
    QTest::newRow("between matches") << 6 << 9;
    QTest::newRow("on a match page") << 5 << 5;
    QTest::newRow("after the last match wraps") << 10 << 2;
}

void TestPDFController::searchStartsAtTheReaderAndWraps() {
    QFETCH(int, readerPage);
    QFETCH(int, currentPage);
    Resource* r = PdfFixtures::importPdf(searchDocument());
    Opened o = open(r);
    o.bridge->jump(Anchor::page(readerPage));
    // The search starts from the page the controller has tracked, so the jump has to have arrived
    // there first.
    QTRY_COMPARE(o.controller->pageIndex(), readerPage);
    searchToTheEnd(*o.controller, QStringLiteral("photosynthesis"));
    const int index = o.controller->searchIndex();
    QCOMPARE(o.controller->searchResults().at(index).firstPage(), currentPage);
}

// A search without matches must be told apart from no search at all: noMatches() is true for the
// first and false for a blank query, though both leave the list empty.
void TestPDFController::blankAndFruitlessSearches() {
    Resource* r = PdfFixtures::importPdf(searchDocument());
    Opened o = open(r);
    QSignalSpy noMatches(o.controller.get(), &PDFController::noMatchesChanged);
    searchToTheEnd(*o.controller, QStringLiteral("chlorophyll"));
    QVERIFY(o.controller->noMatches());
    QVERIFY(o.controller->searchResults().isEmpty());
    // The signal comes once when the state turns true and once more when the blank query turns it
    // back, which makes the two counted at the end.
    QCOMPARE(noMatches.size(), 1);
    o.controller->stepMatch(1); // nothing to step through
    searchToTheEnd(*o.controller, QStringLiteral("  \t "));
    QVERIFY(!o.controller->noMatches());
    QVERIFY(o.controller->searchResults().isEmpty());
    QCOMPARE(noMatches.size(), 2);
}

// Covers a search while it is still running: it can be stopped, replaced by another, and shows its
// first match before the last page has been read.
void TestPDFController::searchArrivesPageByPageAndStopsWhenTheQueryChanges() {
    RawPdfWriter w;
    // Enough pages with enough text that the search is still running when the test looks at it or
    // stops it.
    constexpr int pages = 400;
    for (int i = 0; i < pages; ++i) {
        QList<QByteArray> lines{"Page " + QByteArray::number(i + 1)};
        for (int k = 0; k < 20; ++k)
            lines.append("In the stroma the Calvin cycle fixes carbon dioxide, line " +
                         QByteArray::number(k));
        // One match on each page, so the complete result has as many entries as the document has
        // pages. "carbon" occurs twenty times a page, which makes leftovers of that search easy to
        // notice.
        lines.append("Here photosynthesis makes sugar.");
        w.addPage(RawPdfWriter::textPage(lines, 10));
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("many.pdf")));
    Opened o = open(r);
    o.bridge->jump(Anchor::page(250));
    QTRY_COMPARE(o.controller->pageIndex(), 250);

    // A search that the query's change stops: nothing of it arrives afterwards.
    QSignalSpy results(o.controller.get(), &PDFController::searchResultsChanged);
    o.controller->search(QStringLiteral("carbon"));
    QVERIFY(o.controller->searching());
    QVERIFY(o.controller->searchResults().isEmpty()); // nothing found on this thread
    o.controller->clearSearch();
    QVERIFY(!o.controller->searching());
    // Clearing may itself announce a change, so the count is taken after it. Any further signal
    // would come from the stopped search.
    const int emitted = int(results.size());
    QTest::qWait(300); // waits for the absence of late results
    QCOMPARE(results.size(), emitted);
    QVERIFY(o.controller->searchResults().isEmpty());

    // A new query mid-search replaces the old one's results.
    o.controller->search(QStringLiteral("carbon"));
    // Started with no event loop in between, so the first search has had no chance to deliver and
    // anything of it that arrives later has to be dropped.
    o.controller->search(QStringLiteral("photosynthesis"));
    // The first match shown is the reader's page's, before the search has ended.
    QTRY_VERIFY(!o.controller->searchResults().isEmpty());
    // The results are still incomplete here, so the index has to be read together with the list it
    // belongs to.
    QCOMPARE(o.controller->searchResults().at(o.controller->searchIndex()).firstPage(), 250);
    QTRY_VERIFY_WITH_TIMEOUT(!o.controller->searching(), 20000);
    QCOMPARE(o.controller->searchResults().size(), pages);
    for (const PDFTextSelection& m : o.controller->searchResults())
        QCOMPARE(m.text(), QStringLiteral("photosynthesis"));
    // In document order, with the current match still the one on the reader's page.
    QCOMPARE(o.controller->searchResults().first().firstPage(), 0);
    QCOMPARE(o.controller->searchResults().last().firstPage(), pages - 1);
    // Matches on pages 0 to 249 come before it in the finished list, so the index must have moved
    // along with its match as they were put in.
    QCOMPARE(o.controller->searchResults().at(o.controller->searchIndex()).firstPage(), 250);
    QVERIFY(!o.controller->noMatches());
}

// Text that is broken by the layout has to be found and stored as it would be written without the
// break.
void TestPDFController::searchFindsPhrasesAcrossLinesAndHyphenatedWords() {
    RawPdfWriter w;
    // "interpolation" occurs twice: once divided by a hyphen at the end of a line and once whole.
    w.addPage(RawPdfWriter::textPage({"Plants need light", "and water to grow.", "The method of interpola-",
                                      "tion fills the gaps; interpolation is exact."}));
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("hyphen.pdf")));
    Opened o = open(r);
    StudyPDFView* v = o.view();
    // The page text the viewer reads has whole words and plain line breaks.
    const QString text = v->pageText(0);
    // The character U+FFFE and carriage returns must not get into the text, because queries,
    // highlights and the bridge all work with it.
    QVERIFY2(!text.contains(QChar(0xFFFE)) && !text.contains(QLatin1Char('\r')), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("interpolation fills")), qPrintable(text));

    // The space in the query has to match the line break after "light". The match keeps the page's
    // own text, with the break in it.
    searchToTheEnd(*o.controller, QStringLiteral("light and"));
    QCOMPARE(o.controller->searchResults().size(), 1);
    QCOMPARE(o.controller->searchResults().first().text(), QStringLiteral("light\nand"));
    searchToTheEnd(*o.controller, QStringLiteral("Interpolation"));
    // The divided word and the whole one both count, and the divided one, which comes first on the
    // page, reads as a single word.
    QCOMPARE(o.controller->searchResults().size(), 2);
    QCOMPARE(o.controller->searchResults().first().text(), QStringLiteral("interpolation"));

    // Selected and highlighted, the hyphenated word is stored whole, with "\n" between lines.
    const PDFPageGeometry g = v->pageGeometry(0);
    v->setSelection(v->selectText(0, g.qtPdfFromPage(inLine(1, 72)), 0, g.qtPdfFromPage(inLine(3, 140))));
    o.bridge->addHighlight(HighlightCategory::keyIdea);
    QCOMPARE(r->highlights().size(), 1);
    const QString stored = r->highlights().first()->text();
    QVERIFY2(stored.startsWith(QStringLiteral("and water to grow.\nThe method of interpolation")),
             qPrintable(stored));
    QVERIFY(!stored.contains(QLatin1Char('\r')) && !stored.contains(QChar(0xFFFE)));
}

// ---- Outline ----

namespace {
// An outline with the kinds of entry a reader may meet: nested ones, one with markup in its title,
// one that leads to a web address, one without a title and one that leads nowhere.
QString outlineDocument() {
    RawPdfWriter w;
    for (int i = 0; i < 6; ++i)
        w.addPage(RawPdfWriter::textPage({"Page " + QByteArray::number(i + 1)}));
    using E = RawPdfWriter::OutlineEntry;
    using A = RawPdfWriter::Action;
    // Pages count from 0 here, so Chapter A leads to the page headed "Page 2" and Chapter B to
    // "Page 5".
    E a{QStringLiteral("Chapter A"), A::goTo(1, 500), {}};
    E a1{QStringLiteral("Section A1"), A::goTo(2), {}};
    // The title has markup in it that must reach the list as plain text, unchanged.
    E a2{QStringLiteral("Section A2 <b>bold</b>"), A::of(A::Uri, "https://example.org/a2"), {}};
    a.children = {a1, a2};
    E b{QStringLiteral("Chapter B"), A::goTo(4, 300, false), {}};
    E untitled{std::nullopt, A::goTo(5), {}};
    E nowhere{QStringLiteral("Nowhere"), A{}, {}};
    w.setOutline({a, b, untitled, nowhere});
    return PdfFixtures::writeRaw(w, QStringLiteral("outline.pdf"));
}
} // namespace

// A tree is shown as a flat list, with each entry directly before its children and its depth kept
// beside it. An entry without a title gets "Untitled" so that its row can still be read.
void TestPDFController::outlineFlattensDepthFirst() {
    Resource* r = PdfFixtures::importPdf(outlineDocument());
    Opened o = open(r);
    QTRY_VERIFY(!o.controller->outline().isEmpty()); // read after the document is shown
    QStringList rows;
    for (const PDFController::OutlineItem& item : o.controller->outline())
        rows.append(QStringLiteral("%1:%2").arg(item.depth).arg(item.label));
    QCOMPARE(rows, (QStringList{"0:Chapter A", "1:Section A1", "1:Section A2 <b>bold</b>", "0:Chapter B",
                                "0:Untitled", "0:Nowhere"}));
    // A set drops duplicates, so six ids in it mean that no two rows share one, as a list needs to
    // tell its rows apart.
    QSet<QUuid> ids;
    for (const PDFController::OutlineItem& item : o.controller->outline())
        ids.insert(item.id);
    QCOMPARE(ids.size(), 6);
}

// A row may lead to a place in the document, to a web address or nowhere, and all three go through
// the same call.
void TestPDFController::outlineRowsGoWhereTheyLead() {
    Resource* r = PdfFixtures::importPdf(outlineDocument());
    Opened o = open(r, QSize(800, 500));
    QTRY_VERIFY(!o.controller->outline().isEmpty());
    // In the flattened order the rows are 0 Chapter A, 1 Section A1, 2 Section A2, 3 Chapter B, 4
    // Untitled and 5 Nowhere.
    const QList<PDFController::OutlineItem> items = o.controller->outline();
    o.controller->goToOutlineItem(items[3]); // Chapter B: a GoTo action to page 5 at y 300
    QTRY_COMPARE(o.controller->pageIndex(), 4);
    const PDFDestination d = o.view()->currentDestination();
    QVERIFY2(std::abs(d.point.y() - 300) < 2, qPrintable(QString::number(d.point.y())));
    o.controller->goToOutlineItem(items[1]); // Section A1: page 3
    QTRY_COMPARE(o.controller->pageIndex(), 2);
    o.controller->goToOutlineItem(items[2]); // a web address: through the app's link rule
    QCOMPARE(m_opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a2"))}));
    const int value = o.view()->verticalScrollBar()->value();
    o.controller->goToOutlineItem(items[5]); // neither destination nor action
    // A row that leads nowhere must neither scroll nor open a link.
    QCOMPARE(o.view()->verticalScrollBar()->value(), value);
    QCOMPARE(m_opened.size(), 1);
}

void TestPDFController::documentWithoutOutline() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    QVERIFY(o.controller->outline().isEmpty());
}

// ---- Themes ----

void TestPDFController::themeFollowsTheRecord() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    {
        // The block ends the first controller before the next one is made, so the theme the second
        // one shows can only come from the record.
        Opened o = open(r);
        QCOMPARE(o.controller->theme(), PDFTheme::auto_);
        // The automatic theme leaves the page colours alone, which the identity matrix stands for,
        // and takes the background from the palette.
        QVERIFY(o.view()->colorMatrix().isIdentity());
        QCOMPARE(o.view()->pageBackground(), o.view()->palette().color(QPalette::Mid));
        o.controller->setTheme(PDFTheme::sepia);
        QCOMPARE(r->pdfTheme(), QStringLiteral("sepia"));
        QCOMPARE(o.view()->colorMatrix(), PDFColorMatrix::forTheme(PDFTheme::sepia));
        o.controller->detach();
    }
    {
        Opened o = open(r);
        QCOMPARE(o.controller->theme(), PDFTheme::sepia);
        QCOMPARE(o.view()->colorMatrix(), PDFColorMatrix::forTheme(PDFTheme::sepia));
        o.controller->setTheme(PDFTheme::dark);
        QCOMPARE(o.view()->pageBackground(), QColor::fromRgbF(0.93f, 0.93f, 0.93f));
        // Going back from a theme has to undo both of its effects, the colours of the page and the
        // background around it, and to store the choice.
        o.controller->setTheme(PDFTheme::auto_);
        QVERIFY(o.view()->colorMatrix().isIdentity());
        QCOMPARE(o.view()->pageBackground(), o.view()->palette().color(QPalette::Mid));
        QCOMPARE(r->pdfTheme(), QStringLiteral("auto"));
    }
    // A name that is not a theme falls back to the automatic one instead of failing.
    r->setPdfTheme(QStringLiteral("night"));
    Opened o = open(r);
    QCOMPARE(o.controller->theme(), PDFTheme::auto_);
    QVERIFY(o.view()->colorMatrix().isIdentity());
}

// Choosing the theme that is already set changes nothing on screen and sends no signal, but the
// record is still written.
void TestPDFController::themeSetAgainStillWrites() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    r->setPdfTheme(QStringLiteral("dark"));
    Opened o = open(r);
    QSignalSpy themeChanges(o.controller.get(), &PDFController::themeChanged);
    // Connected after the opening, so that only the call below is counted.
    QSignalSpy writes(r, &Record::changed);
    o.controller->setTheme(PDFTheme::dark);
    QCOMPARE(themeChanges.size(), 0);
    QCOMPARE(writesOf(writes, Resource::PdfTheme), 1);
    QCOMPARE(o.view()->colorMatrix(), PDFColorMatrix::forTheme(PDFTheme::dark));
}

// ---- Highlights ----

void TestPDFController::highlightTwoLines() {
    // Follows a highlight from the selection to the stored record and the drawing.
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    StudyPDFView* v = o.view();
    o.bridge->jump(Anchor::page(3));
    const PDFPageGeometry g = v->pageGeometry(3);
    v->setSelection(v->selectText(3, g.qtPdfFromPage(inLine(1, 72)), 3, g.qtPdfFromPage(inLine(2, 200))));
    const QString selected = v->selection().text();
    QVERIFY(selected.startsWith(QStringLiteral("Line 1 of page 4")));
    QVERIFY(selected.contains(QLatin1Char('\n')));
    QVERIFY(!selected.contains(QLatin1Char('\r')));
    QCOMPARE(o.bridge->selectedText(), selected);

    o.bridge->addHighlight(HighlightCategory::keyIdea);
    QCOMPARE(r->highlights().size(), 1);
    Highlight* h = r->highlights().first();
    QCOMPARE(h->categoryRaw(), QStringLiteral("keyIdea"));
    QCOMPARE(h->anchor(), std::optional<Anchor>(Anchor::page(3)));
    QCOMPARE(h->anchor()->label(), QStringLiteral("p.4"));
    QCOMPARE(h->text(), selected);
    // An entry holds the page, x, y, width and height in page space, and there is one entry for
    // each selected line. A single rectangle around both lines would cover text that was not
    // selected.
    const QList<QList<double>> entries = decodePDFRects(h);
    QCOMPARE(entries.size(), 2);
    for (const QList<double>& e : entries) {
        QCOMPARE(e.size(), 5);
        QCOMPARE(e[0], 3.0);
        QVERIFY(e[3] > 0 && e[4] > 0);
    }
    // Page space: the first line lies above the second.
    QVERIFY(entries[0][2] > entries[1][2]);
    QVERIFY(std::abs(entries[0][2] - (720 - 14 - 3)) < 4);
    // The controller keeps the view's annotations by the id of their highlight, so that they can
    // be taken away together later.
    QCOMPARE(o.controller->annotations().value(h->id()).size(), 2);
    QCOMPARE(v->annotationsOnPage(3).size(), 2);
    // Adding the highlight uses up the selection, so a second call does not store the same text
    // twice.
    QVERIFY(v->selection().isEmpty());
    QCOMPARE(o.bridge->selectedText(), QString());
    // Nothing selected: nothing happens.
    o.bridge->addHighlight(HighlightCategory::example);
    QCOMPARE(r->highlights().size(), 1);
}

// A selection over a page break makes one highlight, anchored to the page where it starts, with
// its entries naming the page they belong to.
void TestPDFController::highlightAcrossPages() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    StudyPDFView* v = o.view();
    o.bridge->jump(Anchor::page(2));
    v->setSelection(v->selectText(2, v->pageGeometry(2).qtPdfFromPage(inLine(30, 72)), 3,
                                  v->pageGeometry(3).qtPdfFromPage(inLine(0, 300))));
    QCOMPARE(v->selection().ranges.size(), 2);
    QVERIFY(v->selection().text().startsWith(QStringLiteral("Line 30 of page 3")));
    QVERIFY(v->selection().text().endsWith(QStringLiteral("Page 4")));
    o.bridge->addHighlight(HighlightCategory::confusing);
    Highlight* h = r->highlights().first();
    QCOMPARE(h->anchor(), std::optional<Anchor>(Anchor::page(2)));
    const QList<QList<double>> entries = decodePDFRects(h);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0][0], 2.0);
    QCOMPARE(entries[1][0], 3.0);
}

namespace {
// Slides as producers make them: lines drawn turned in the page's own space, so that with /Rotate the
// page shows them upright. Line k (0 first) reads "Slide line <k+1> ends here".
QString slideDocument(int rotate) {
    RawPdfWriter w;
    RawPdfWriter::Page page;
    page.rotate = rotate;
    // The lines are 20 points apart and follow one another downward as shown. With a rotation of
    // 90 the page's x axis points down on the screen, so x grows: 100, 120, 140. With 270 it
    // points up, so x shrinks: 500, 480, 460.
    for (int k = 0; k < 3; ++k) {
        const QByteArray line = "(Slide line " + QByteArray::number(k + 1) + " ends here) Tj ET\n";
        // Text advancing along the direction that the rotation turns to the right of the screen.
        if (rotate == 90)
            page.content += "BT /F1 14 Tf 0 1 -1 0 " + QByteArray::number(100 + 20 * k) + " 100 Tm " + line;
        else if (rotate == 270)
            page.content += "BT /F1 14 Tf 0 -1 1 0 " + QByteArray::number(500 - 20 * k) + " 700 Tm " + line;
        else
            page.content += "BT /F1 14 Tf 1 0 0 1 100 " + QByteArray::number(700 - 20 * k) + " Tm " + line;
    }
    w.addPage(page);
    return PdfFixtures::writeRaw(w, QStringLiteral("slide-%1.pdf").arg(rotate));
}
} // namespace

void TestPDFController::rotatedSelectionIsLineByLine_data() {
    QTest::addColumn<int>("rotate");
    QTest::newRow("upright") << 0;
    QTest::newRow("rotate 90") << 90;
    QTest::newRow("rotate 270") << 270;
}

// On a turned page the lines run along the page's y axis. Selecting has to follow the lines as the
// reader sees them, and the three rotations must give the same result.
void TestPDFController::rotatedSelectionIsLineByLine() {
    QFETCH(int, rotate);
    Resource* r = PdfFixtures::importPdf(slideDocument(rotate));
    Opened o = open(r);
    StudyPDFView* v = o.view();
    const PDFPageGeometry g = v->pageGeometry(0);
    QCOMPARE(g.rotation(), rotate);
    // Where the lines are as the page is shown: found from the page's text, which reads upright.
    const PDFTextSelection all =
        v->selectText(0, g.qtPdfFromDisplay(QPointF(0, 0)), 0,
                      g.qtPdfFromDisplay(QPointF(g.displaySize().width(), g.displaySize().height())));
    QCOMPARE(all.text(),
             QStringLiteral("Slide line 1 ends here\nSlide line 2 ends here\nSlide line 3 ends here"));
    // The bounds come in page space and are turned into the page as shown, so the checks below
    // hold for all three rotations alike.
    QList<QRectF> shown;
    v->setSelection(all);
    for (const PDFSelectionLine& line : v->selectionLines())
        shown.append(g.displayFromPage(line.bounds));
    QCOMPARE(shown.size(), 3);
    // A line of text is much wider than it is high. Bounds that were not turned along with the
    // page would be tall and narrow, and two lines taken as one would be more than 20 points high.
    for (const QRectF& line : shown)
        QVERIFY2(line.width() > 5 * line.height() && line.height() < 20,
                 qPrintable(QStringLiteral("%1x%2").arg(line.width()).arg(line.height())));

    // A drag from the start of line 1 to beyond the end of line 1 selects the whole line; to just past
    // the end of line 2 it takes both lines and the last glyph, one entry per line.
    const QPointF start(shown[0].left() + 1, shown[0].center().y());
    // 40 points into the empty space right of the line. The nearest text there may be that of
    // another line, and it must not be taken in.
    const QPointF pastLine1(shown[0].right() + 40, shown[0].center().y());
    QCOMPARE(v->selectText(0, g.qtPdfFromDisplay(start), 0, g.qtPdfFromDisplay(pastLine1)).text(),
             QStringLiteral("Slide line 1 ends here"));
    const QPointF justPastLine2(shown[1].right() + 2, shown[1].center().y());
    v->setSelection(v->selectText(0, g.qtPdfFromDisplay(start), 0, g.qtPdfFromDisplay(justPastLine2)));
    QCOMPARE(v->selection().text(), QStringLiteral("Slide line 1 ends here\nSlide line 2 ends here"));
    o.bridge->addHighlight(HighlightCategory::example);
    QCOMPARE(r->highlights().size(), 1);
    const QList<QList<double>> entries = decodePDFRects(r->highlights().first());
    QCOMPARE(entries.size(), 2);
    // Turned back into the page as shown, the stored boxes must lie on their lines. Less than 20
    // points of height, the distance between two lines, shows that a box holds one line.
    for (int i = 0; i < 2; ++i) {
        const QRectF stored =
            g.displayFromPage(QRectF(entries[i][1], entries[i][2], entries[i][3], entries[i][4]));
        QVERIFY(std::abs(stored.center().y() - shown[i].center().y()) < 2);
        QVERIFY(stored.height() < 20);
    }
    // A search match lands on its line too.
    searchToTheEnd(*o.controller, QStringLiteral("line 2 ends"));
    QCOMPARE(o.controller->searchResults().size(), 1);
    QRectF match;
    // A match has its boxes in the coordinates of Qt PDF, another space than that of the stored
    // entries, so they need their own conversion.
    for (const QRectF& b : o.controller->searchResults().first().ranges.first().bounds)
        match = match.united(g.displayFromQtPdf(b));
    // The match starts after the word "Slide", so its box has to begin clearly to the right of the
    // line's start. Marking the whole line would fail here.
    QVERIFY2(std::abs(match.center().y() - shown[1].center().y()) < 3 && match.height() < 20 &&
                 match.left() > shown[1].left() + 20,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(match.x())
                            .arg(match.y())
                            .arg(match.width())
                            .arg(match.height())));
}

// Unlike the tests that call selectText(), this one goes through the view's mouse handling and so
// checks the conversion from the viewport as well.
void TestPDFController::mouseDragOnADistilledSlideHighlightsTheLine() {
    // With the mouse, as the reader does it: from the start of the short second line to well past its
    // end, a little above the middle of its letters, where the long line's boxes reach down.
    using namespace DistilledSlide;
    Resource* r = PdfFixtures::importPdf(DistilledSlide::write(90));
    Opened o = open(r, QSize(900, 700));
    StudyPDFView* v = o.view();
    // At a scale of 1 the distances in points are distances in pixels too, and the line fits into
    // the window with the space beside it.
    v->setScaleFactor(1.0);
    const PDFPageGeometry g = v->pageGeometry(0);
    QCOMPARE(g.rotation(), 90);
    // In the page as shown y grows downward, so this is 10 points above the baseline of the second
    // line.
    const double y = kFirstBaseline + kLineGap - 10;
    auto at = [&](double x) { return v->viewportFromPage(0, g.pageFromDisplay(QPointF(x, y))).toPoint(); };
    const QPoint from = at(kLeft + 1), to = at(kLeft + advance(kLines[1]) + 90);
    // A drag that leaves the viewport could scroll the view and select something else.
    QVERIFY(v->viewport()->rect().contains(to));
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, from);
    // Several moves, as a real drag has them, so that the selection is extended repeatedly on its
    // way. The sixth ends exactly at the target.
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(v->viewport(), from + (to - from) * i / 6);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(o.bridge->selectedText(), QStringLiteral("to implement interfaces."));
    o.bridge->addHighlight(HighlightCategory::example);
    QCOMPARE(r->highlights().size(), 1);
    QCOMPARE(r->highlights().first()->text(), QStringLiteral("to implement interfaces."));
    QVERIFY(v->grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfcontroller-distilled-slide.png")));
}

// The colour of the drawing has to be the one that belongs to the stored category, as it is looked
// up again by name when a document is reopened.
void TestPDFController::highlightCategoryColours() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    StudyPDFView* v = o.view();
    const PDFPageGeometry g = v->pageGeometry(0);
    // Each category gets a line of its own, starting below the heading, so that the highlights do
    // not overlap.
    int line = 1;
    for (HighlightCategory c : allHighlightCategories()) {
        v->setSelection(
            v->selectText(0, g.qtPdfFromPage(inLine(line, 72)), 0, g.qtPdfFromPage(inLine(line, 200))));
        o.bridge->addHighlight(c);
        ++line;
    }
    QCOMPARE(r->highlights().size(), 3);
    for (Highlight* h : r->highlights()) {
        const QList<int> ids = o.controller->annotations().value(h->id());
        // A selection within one line makes one rectangle and so one annotation.
        QCOMPARE(ids.size(), 1);
        QCOMPARE(v->annotationColor(ids.first()), std::optional<QColor>(pdfHighlightColor(h->categoryRaw())));
    }
}

// An entry needs exactly five numbers: four or six make it invalid, and a valid neighbour is still
// drawn. A page of 2.9 is cut to 2, and page 500 is left out of a document of 12. Text that cannot
// be read as JSON gives no rectangles.
void TestPDFController::malformedRectanglesDrawWhatIsValid_data() {
    QTest::addColumn<QString>("rects");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("four numbers") << "[[3,72,600,100]]" << QList<int>{};
    QTest::newRow("valid and six numbers") << "[[3,72,600,100,12],[3,72,580,100,12,1]]" << QList<int>{3};
    QTest::newRow("not JSON") << "{{3,72" << QList<int>{};
    QTest::newRow("page 2.9 and page 500") << "[[2.9,72,600,100,12],[500,72,600,100,12]]" << QList<int>{2};
    QTest::newRow("empty") << "" << QList<int>{};
}

// Stored rectangles may be damaged, which must cost no more than the drawing of the bad entries.
// The highlight can still be reached through its anchor.
void TestPDFController::malformedRectanglesDrawWhatIsValid() {
    QFETCH(QString, rects);
    QFETCH(QList<int>, pages);
    Resource* r = PdfFixtures::importPdf(m_twelve);
    // Anchored to page 6, which none of the rectangles name, so arriving there shows that the
    // anchor was used.
    auto* h = new Highlight(HighlightCategory::keyIdea, QStringLiteral("text"), Anchor::page(6));
    QVERIFY(mainContext()->insert(h));
    h->setResource(r);
    h->setPdfRects(rects);
    Opened o = open(r);
    // Holds a page once for each annotation on it, so a comparison with the expected list checks
    // the number and the pages together.
    QList<int> drawn;
    for (int page = 0; page < 12; ++page) {
        for (int i = 0; i < o.view()->annotationsOnPage(page).size(); ++i)
            drawn.append(page);
    }
    QCOMPARE(drawn, pages);
    QCOMPARE(o.controller->annotations().value(h->id()).size(), pages.size());
    if (pages.isEmpty()) {
        // No usable first entry: the jump uses the page anchor.
        o.bridge->jumpToHighlight(h);
        QTRY_COMPARE(o.controller->pageIndex(), 6);
    }
}

// The rectangle decides where to go, not the anchor: the anchor names page 1 while the rectangle
// lies on page 7.
void TestPDFController::jumpToHighlight() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    auto* h = new Highlight(HighlightCategory::example, QStringLiteral("text"), Anchor::page(1));
    QVERIFY(mainContext()->insert(h));
    h->setResource(r);
    h->setPdfRects(QStringLiteral("[[7,72,400,100,12]]"));
    Opened o = open(r, QSize(800, 400));
    // At a scale of 1 the region checked below is 252 pixels high and fits into the 400 of the
    // view, so it can be shown whole.
    o.view()->setScaleFactor(1.0);
    o.bridge->jumpToHighlight(h);
    QTRY_COMPARE(o.controller->pageIndex(), 7);
    // The region from y 280 to y 532 of page 7 is shown, centred.
    const QRectF shown = o.view()->viewportFromPage(7, QRectF(72, 280, 100, 252));
    const QRectF viewport(o.view()->viewport()->rect());
    QVERIFY2(viewport.contains(shown.adjusted(0, 1, 0, -1)),
             qPrintable(QStringLiteral("%1..%2").arg(shown.top()).arg(shown.bottom())));
    // Centring is limited by the whole pixels of the scroll bar, hence the pixel and a half.
    QVERIFY(std::abs(shown.center().y() - viewport.center().y()) <= 1.5);
}

// Taking away one highlight must leave the drawing of the other alone, both at once and after
// reopening.
void TestPDFController::removeAndRedraw() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    QList<Highlight*> made;
    for (int i = 0; i < 2; ++i) {
        auto* h = new Highlight(HighlightCategory::keyIdea, QStringLiteral("t"), Anchor::page(1));
        QVERIFY(mainContext()->insert(h));
        h->setResource(r);
        // Two lines for each highlight, at y 600 and 586 for the first and 560 and 546 for the
        // second, which makes four annotations that do not overlap.
        h->setPdfRects(
            QStringLiteral("[[1,72,%1,100,12],[1,72,%2,100,12]]").arg(600 - 40 * i).arg(586 - 40 * i));
        made.append(h);
    }
    {
        Opened o = open(r);
        QCOMPARE(o.view()->annotationCount(), 4);
        // This takes the drawing away; the record is removed from the store separately below.
        // Without that second step reopening would draw the highlight again.
        o.bridge->removeHighlight(made[0]);
        QCOMPARE(o.view()->annotationCount(), 2);
        QVERIFY(!o.controller->annotations().contains(made[0]->id()));
        QCOMPARE(o.controller->annotations().value(made[1]->id()).size(), 2);
        mainContext()->remove(made[0]);
        o.controller->detach();
    }
    // Reopening draws every stored highlight again.
    Opened again = open(r);
    QCOMPARE(again.view()->annotationCount(), 2);
}

// ---- Region capture ----

void TestPDFController::captureSizes_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QSize>("pixels"); // empty: no image
    // A strip of 4 is too narrow to be a useful picture, so no image comes back.
    QTest::newRow("4 points wide") << 1.0 << QSizeF(4, 50) << QSize();
    QTest::newRow("zoom 1") << 1.0 << QSizeF(100, 60) << QSize(200, 120);
    // The rectangle covers 150 / 1.5 = 100 points of the page. It is rendered at twice the zoom, 3
    // pixels for a point, which gives 300.
    QTest::newRow("zoom 1.5") << 1.5 << QSizeF(150, 90) << QSize(300, 180);
    // Twice the zoom would be 6 pixels for a point, but here the image has 4: 100 / 3 = 33.3
    // points across give 133 pixels, and 20 points down give 80.
    QTest::newRow("zoom 3") << 3.0 << QSizeF(100, 60) << QSize(133, 80);
}

// The image is rendered anew from the page instead of being copied from the screen, so its size
// depends on the zoom as well as on the rectangle.
void TestPDFController::captureSizes() {
    QFETCH(double, zoom);
    QFETCH(QSizeF, points);
    QFETCH(QSize, pixels);
    Resource* r = PdfFixtures::importPdf(m_twelve);
    Opened o = open(r);
    o.view()->setScaleFactor(zoom);
    const QRectF page = o.view()->pageRectInViewport(o.view()->currentPage());
    // Starts 40 pixels inside the part of the page that is in view, because a rectangle reaching
    // over the page's edge would be clipped and the sizes would not match. At a high zoom the page
    // begins outside the view, hence the limit at 0.
    const QRectF rect(QPointF(std::max(page.left(), 0.0) + 40, std::max(page.top(), 0.0) + 40), points);
    std::optional<QImage> image;
    int calls = 0;
    o.bridge->captureRegion(rect, [&](std::optional<QImage> i) {
        ++calls;
        image = i;
    });
    QCOMPARE(calls, 1);
    QCOMPARE(image.has_value(), !pixels.isEmpty());
    if (image) {
        QCOMPARE(image->size(), pixels);
        // The device pixel ratio is set so that the logical size is the size in points on the
        // page: 150 pixels at a zoom of 1.5 give 100, whatever the resolution.
        const QSizeF logical = image->deviceIndependentSize();
        QVERIFY(std::abs(logical.width() - points.width() / zoom) < 1);
        QVERIFY(std::abs(logical.height() - points.height() / zoom) < 1);
    }
}

// A captured region shows the page as it was made, even while the reader uses a dark theme, and
// stops at the edge of the page.
void TestPDFController::captureIsThePageOnWhiteWithoutTheTheme() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    r->setPdfTheme(QStringLiteral("dark"));
    Opened o = open(r);
    StudyPDFView* v = o.view();
    v->setScaleFactor(1.0);
    v->goToPage(0);
    // From the left margin across the heading and the first lines, and beyond the page's right edge.
    const QRectF page = v->pageRectInViewport(0);
    // Starts 20 pixels inside the page but is as wide as the whole page, so it reaches 20 beyond
    // the right edge. From y 740 it goes 80 points down, over the heading at 720 and the first
    // lines.
    const QRectF rect(page.left() + 20, v->viewportFromPage(0, QPointF(0, 740)).y(), page.width(), 80);
    std::optional<QImage> image;
    o.bridge->captureRegion(rect, [&](std::optional<QImage> i) { image = i; });
    QVERIFY(image);
    QCOMPARE(image->deviceIndependentSize().width(), page.width() - 20); // clipped to the page
    // This corner lies in the empty margin. White shows both that the paper is filled in and that
    // the dark theme was left out.
    QCOMPARE(image->pixelColor(2, 2), QColor(Qt::white));
    // White paper alone could also be an empty image. Somewhere there must be nearly black text.
    bool black = false;
    for (int y = 0; y < image->height() && !black; ++y) {
        for (int x = 0; x < image->width() && !black; ++x)
            black = qGray(image->pixel(x, y)) < 40;
    }
    QVERIFY(black);
    // The same content as the whole page rendered and cut (glyph edges may fall half a pixel apart).
    const double s = image->devicePixelRatio();
    const QImage full = v->renderUnfiltered(0, (v->pageDisplaySize(0) * s).toSize(), QRect());
    // The distance from the page's corner in view pixels, times the ratio of the image. This works
    // without the zoom because the scale is 1.
    const QPointF origin = (rect.topLeft() - page.topLeft()) * s;
    const QImage cut = full.copy(QRect(origin.toPoint(), image->size()));
    // Measures what is printed in an image: the box around its dark pixels and, through count,
    // their number. An empty box united with a pixel becomes that pixel, so the first one needs no
    // special case.
    auto ink = [](const QImage& i, qsizetype* count) {
        QRect box;
        for (int y = 0; y < i.height(); ++y) {
            for (int x = 0; x < i.width(); ++x) {
                if (qGray(i.pixel(x, y)) < 128) {
                    box = box.united(QRect(x, y, 1, 1));
                    ++*count;
                }
            }
        }
        return box;
    };
    qsizetype inCut = 0, inCapture = 0;
    const QRect a = ink(cut, &inCut), b = ink(*image, &inCapture);
    // The box finds a shift or a wrong scale, with 2 pixels allowed at each side. The count below
    // finds missing or thickened text inside the same box, with a fifth allowed for smoothed
    // edges.
    QVERIFY(std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 &&
            std::abs(a.right() - b.right()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2);
    QVERIFY2(std::abs(inCut - inCapture) < inCut / 5,
             qPrintable(QStringLiteral("%1 %2").arg(inCut).arg(inCapture)));
}

void TestPDFController::thinCaptureNearTheBottomIsItsRegionOfTheWholePage_data() {
    QTest::addColumn<QSizeF>("size"); // the page as shown
    QTest::addColumn<int>("rotate");
    QTest::addColumn<double>("zoom");
    QTest::newRow("letter") << QSizeF(612, 792) << 0 << 1.0;
    QTest::newRow("A4, fractional size") << QSizeF(595.28, 841.89) << 0 << 1.3;
    QTest::newRow("tall page") << QSizeF(612, 2400) << 0 << 1.0;
    QTest::newRow("tall page, zoomed") << QSizeF(612, 2400) << 0 << 1.8;
    QTest::newRow("turned a quarter") << QSizeF(792, 612) << 90 << 1.0;
}

// An error in the scale or in the origin grows with the distance from the top of the page. So a
// low strip near the bottom is captured, and then looked for in the whole page rendered at the
// same scale.
void TestPDFController::thinCaptureNearTheBottomIsItsRegionOfTheWholePage() {
    QFETCH(QSizeF, size);
    QFETCH(int, rotate);
    QFETCH(double, zoom);
    RawPdfWriter w;
    RawPdfWriter::Page page;
    page.rotate = rotate;
    // The sizes in the table are those of the page as shown. A page turned by a quarter and shown
    // as 792 by 612 needs a media box of 612 by 792.
    const QSizeF unrotated = rotate ? size.transposed() : size;
    page.mediaBox = QRectF(QPointF(0, 0), unrotated);
    // Lines of text all over the page, a different one every 14 points.
    for (int k = 0; 30 + 14 * k < unrotated.height() - 20; ++k) {
        // Columns every 190 points make sure that the strip has text in it across its width.
        for (double x = 30; x < unrotated.width() - 100; x += 190)
            page.content += RawPdfWriter::text(x, 30 + 14 * k, 11,
                                               "Method " + QByteArray::number(k) + ": p(k) = (k - 1)/(N - 1)");
    }
    w.addPage(page);
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("capture-depth.pdf")));
    Opened o = open(r);
    StudyPDFView* v = o.view();
    v->setScaleFactor(zoom);
    const PDFPageGeometry g = v->pageGeometry(0);
    // 380 by 30 points, 40 above the bottom of the page as shown.
    const QRectF shown(40, size.height() - 70, 380, 30);
    // The strip is brought into view first, since a capture takes its rectangle in viewport
    // coordinates.
    v->goToRect(0, g.pageFromDisplay(shown));
    const QRectF rect = v->viewportFromPage(0, g.pageFromDisplay(shown));
    // A strip that lies partly outside the view might be cut, and the sizes below would then mean
    // nothing.
    QVERIFY(QRectF(v->viewport()->rect()).contains(rect));
    std::optional<QImage> image;
    o.bridge->captureRegion(rect, [&](std::optional<QImage> i) { image = i; });
    QVERIFY(image);
    const double s = image->devicePixelRatio();
    // Width and height can differ by a pixel, because the edges of the strip seldom fall on whole
    // pixels.
    QVERIFY(std::abs(image->width() - shown.width() * s) <= 1);
    QVERIFY(std::abs(image->height() - shown.height() * s) <= 1);
    // Where the capture sits in the whole page rendered at its scale.
    const QSize pixels(int(std::lround(size.width() * s)), int(std::lround(size.height() * s)));
    const QImage full = v->renderUnfiltered(0, pixels, QRect());
    const QPoint expected = (shown.topLeft() * s).toPoint();
    // Looks for the best fit within 4 pixels sideways and 12 up or down around the expected place.
    // The result is the distance from that place, so (0, 0) is a perfect hit.
    const QPoint best = ImageMatch::offsetIn(full, *image, expected, QPoint(4, 12));
    QVERIFY2(std::abs(best.x()) <= 1 && std::abs(best.y()) <= 1,
             qPrintable(QStringLiteral("off by %1, %2 pixels").arg(best.x()).arg(best.y())));
    // Not a blank strip that matches anywhere.
    QVERIFY(ImageMatch::differenceAt(full, *image, expected + best) <
            ImageMatch::differenceAt(full, *image, expected + best + QPoint(0, 6)));
}

// At the smallest zoom a view holds a very large piece of this page, and rendering it at the usual
// resolution could take far too much memory.
void TestPDFController::hugeCaptureIsBounded() {
    RawPdfWriter w;
    RawPdfWriter::Page big;
    // 14400 points are 200 inches. The thin frame near the edges gives the page something to draw.
    big.mediaBox = QRectF(0, 0, 14400, 14400);
    big.content = RawPdfWriter::box(QRectF(100, 100, 14200, 14200), 0.5);
    w.addPage(big);
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("huge.pdf")));
    Opened o = open(r, QSize(1000, 900));
    o.view()->setScaleFactor(StudyPDFView::kMinScale);
    std::optional<QImage> image;
    o.bridge->captureRegion(QRectF(0, 0, 1000, 900), [&](std::optional<QImage> i) { image = i; });
    QVERIFY(image);
    // Multiplied in 64 bits, so that an image far over the limit cannot overflow and seem small
    // enough.
    QVERIFY2(qint64(image->width()) * image->height() <= PDFController::kCaptureMaxPixels,
             qPrintable(QStringLiteral("%1 x %2").arg(image->width()).arg(image->height())));
    // The limit must not be kept by making a poor image: it still has to be wider than the 1000
    // pixels of the view.
    QVERIFY(image->width() > 1000);
}

// ---- Links ----

void TestPDFController::linksFollowTheRules() {
    RawPdfWriter w;
    using A = RawPdfWriter::Action;
    RawPdfWriter::Page first = RawPdfWriter::textPage({"Links"});
    // The order matters to the clicks below: 0 and 1 are the addresses that may be opened, 2 to 5
    // must have no effect, and 6 leads to another page of the document.
    const QList<A> actions{A::of(A::Uri, "https://example.org/paper"),
                           A::of(A::Uri, "mailto:tutor@example.org"),
                           A::of(A::Uri, "javascript:alert(1)"),
                           A::of(A::Uri, "file:///etc/passwd"),
                           A::of(A::Launch, "/usr/bin/xterm"),
                           A::of(A::JavaScript, "app.alert(1)"),
                           A::goTo(2, 500)};
    for (int i = 0; i < actions.size(); ++i)
        first.links.append({QRectF(72, 600 - 40 * i, 200, 20), actions[i]});
    w.addPage(first);
    for (const char* text : {"Two", "Three", "Four"})
        w.addPage(RawPdfWriter::textPage({text}));
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("links.pdf")));
    // High enough that all links are in view at a scale of 1. The lowest has its lower edge at y
    // 360, which is 432 pixels below the top of the page.
    Opened o = open(r, QSize(800, 1000));
    StudyPDFView* v = o.view();
    v->setScaleFactor(1.0);
    // Link i covers y 600 - 40 i to 620 - 40 i and x 72 to 272, so the click lands inside it, at
    // half its height. The view goes back to page 0 first, since an earlier click may have left it
    // elsewhere.
    auto click = [&](int i) {
        v->goToPage(0);
        const QPoint at = v->viewportFromPage(0, QPointF(100, 610 - 40 * i)).toPoint();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    };
    for (int i = 0; i < 6; ++i)
        click(i);
    // Only web and mail addresses reach the desktop; the rest are refused or ignored.
    QCOMPARE(m_opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/paper")),
                                    QUrl(QStringLiteral("mailto:tutor@example.org"))}));
    // The refused links must not have moved the view either.
    QCOMPARE(v->currentPage(), 0);
    click(6);
    QTRY_COMPARE(o.controller->pageIndex(), 2);
    const PDFDestination d = v->currentDestination();
    QVERIFY(std::abs(d.point.y() - 500) < 2);

    // During Lock a clicked link is parked for later instead.
    FocusEngine::shared().start(QStringLiteral("Read"), nullptr, r, FocusMode::lock);
    // The checks after it mean something only during Lock, as the first link was opened without it
    // before.
    QVERIFY(FocusEngine::shared().isLocked());
    FocusSession* session = FocusEngine::shared().session();
    click(0);
    // Still the two from before Lock. The address is kept in the session as a capture instead,
    // from where the reader can look it up afterwards.
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(session->captures().size(), 1);
    QCOMPARE(session->captures().first()->kindRaw(), QStringLiteral("lookup"));
    QCOMPARE(session->captures().first()->text(), QStringLiteral("https://example.org/paper"));
}

// The private data folder is set up before the application object exists, so the imports of these
// tests stay out of a learner's data. The moc file is included below because the class with
// Q_OBJECT is defined in this source file.
QUILLMERE_TEST_MAIN(TestPDFController)
#include "tst_pdfcontroller.moc"
