// labels: gui
#include "support/ImageMatch.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "app/TrimContextMenu.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "model/Store.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPdfDocument>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Page space of RawPdfWriter::textPage lines.
QPointF inLine(int line, double x = 80) {
    return QPointF(x, 720 - 14 * line + 4);
}

// A view whose standard menu also offers web search and sharing, as menus of web content do.
class MenuView : public StudyPDFView {
public:
    // Each insertion goes before whatever action is first at that moment, so the items are added
    // in reverse: separator, Share, then Search the Web on top. The base menu must hold at least
    // one action, since first() needs a non-empty list.
    QMenu* createStandardContextMenu(const QPoint& pos) override {
        QMenu* menu = StudyPDFView::createStandardContextMenu(pos);
        menu->insertSeparator(menu->actions().first());
        QAction* share = new QAction(QStringLiteral("Share"), menu);
        // The object name carries the item's identity apart from its visible text. The menu is the
        // action's parent, so deleting the menu deletes the action too.
        share->setObjectName(QLatin1String(kShareMenuItem));
        menu->insertAction(menu->actions().first(), share);
        QAction* search = new QAction(QStringLiteral("Search the Web"), menu);
        search->setObjectName(QLatin1String(kSearchWebMenuItem));
        menu->insertAction(menu->actions().first(), search);
        return menu;
    }
};

// Stands for a view that has no menu to offer, so that the caller's handling of a null menu is
// exercised.
class NoMenuView : public StudyPDFView {
public:
    QMenu* createStandardContextMenu(const QPoint&) override { return nullptr; }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. Each
// test builds its own view, while the document is loaded once and shared, so a test must not
// change it.
class TestStudyPDFView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fitsTheWidthAndZoomsInSteps();
    void pagesStackInOneColumn();
    void currentPageAndDestinations();
    void rendersOffTheGuiThread();
    void highZoomAddsADetailTile();
    void detailTileNearTheBottomIsItsRegionOfTheWholePage();
    void highZoomImagesGoWhenTheZoomEnds();
    void themeTransformsPagesAndBackground();
    void dragSelectsAcrossLinesAndPages();
    void doubleClickSelectsAWordAndCopyCopiesIt();
    void contextMenuIsTrimmedOnlyInLock();
    void noStandardMenuShowsNoMenu();
    void anotherDocumentStartsClean();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test.
    QStringList menuItemsShownFor(StudyPDFView* view);
    QString m_path;
    QPdfDocument m_document;
};

void TestStudyPDFView::initTestCase() {
    m_path = PdfFixtures::writeNumberedPdf(QStringLiteral("view.pdf"), 6, 30);
    QCOMPARE(m_document.load(m_path), QPdfDocument::Error::None);
}

void TestStudyPDFView::fitsTheWidthAndZoomsInSteps() {
    StudyPDFView view;
    view.resize(700, 500);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.autoScales());
    const QRectF page = view.pageRectInViewport(0);
    // The page fills the width less the margins (and room for the scroll bar).
    QVERIFY2(page.left() >= StudyPDFView::kPageMargin - 1 && page.left() <= StudyPDFView::kPageMargin + 1,
             qPrintable(QString::number(page.left())));
    QVERIFY(view.viewport()->width() - page.right() <= StudyPDFView::kPageMargin + 1);
    const double fit = view.scaleFactor();
    // The scale is viewport pixels per page unit: a page 612 units wide must measure scale * 612
    // pixels.
    QVERIFY(std::abs(fit * 612 - page.width()) < 0.01);

    // A manual step turns fitting off and multiplies the scale by kZoomStep. The two steps out
    // that follow divide twice, going from fit * step through fit to fit / step.
    view.zoomIn();
    QVERIFY(!view.autoScales());
    QVERIFY(std::abs(view.scaleFactor() - fit * StudyPDFView::kZoomStep) < 1e-9);
    view.zoomOut();
    view.zoomOut();
    QVERIFY(std::abs(view.scaleFactor() - fit / StudyPDFView::kZoomStep) < 1e-9);
    // Sixty steps are meant to run well past the limit; the exact comparison then shows that the
    // scale lands on kMaxScale itself and not on the last step below it.
    for (int i = 0; i < 60; ++i)
        view.zoomIn();
    QCOMPARE(view.scaleFactor(), StudyPDFView::kMaxScale);
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    for (int i = 0; i < 60; ++i)
        view.zoomOut();
    QCOMPARE(view.scaleFactor(), StudyPDFView::kMinScale);
    // Fitting again takes effect at once. The window width has not changed, so the very same scale
    // must return, with no drift from the 120 steps before it.
    view.setAutoScales(true);
    QCOMPARE(view.scaleFactor(), fit);
    // Fitting follows the width.
    view.resize(900, 500);
    QTRY_VERIFY(view.scaleFactor() > fit);
    // A fitted page never needs a horizontal scroll bar, whatever the width.
    for (int width = 400; width <= 1300; width += 7) {
        // A step of 7 gives both odd and even widths, 400, 407, 414 and so on up to 1296, so the
        // page width is rounded in different ways. One pixel too many would show up as a scroll
        // range above 0.
        view.resize(width, 500);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    }
}

void TestStudyPDFView::pagesStackInOneColumn() {
    StudyPDFView view;
    view.resize(700, 500);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.pageCount(), 6);
    for (int i = 1; i < 6; ++i) {
        const QRectF above = view.pageRectInViewport(i - 1), below = view.pageRectInViewport(i);
        // The fitted scale is fractional, so edges may land up to a pixel apart from the exact
        // spacing.
        QVERIFY(std::abs(below.top() - above.bottom() - StudyPDFView::kPageSpacing) <= 1);
        QCOMPARE(below.left(), above.left());
    }
    const QRectF last = view.pageRectInViewport(5);
    // Viewport coordinates move with scrolling; adding the scroll value turns the last page's
    // bottom into a document position, and the margin below it completes the height.
    QVERIFY(std::abs(view.documentHeight() -
                     (last.bottom() + view.verticalScrollBar()->value() + StudyPDFView::kPageMargin)) <= 1);
    // Points in the gap belong to the nearer page when asked for the nearest one.
    const QRectF first = view.pageRectInViewport(0);
    // Without the nearest option a point in the gap is on no page and gives -1. With it, 2 pixels
    // below page 0 gives 0, and 2 pixels above page 1 gives 1.
    QCOMPARE(view.pageAt(QPointF(first.center().x(), first.bottom() + 2), false), -1);
    QCOMPARE(view.pageAt(QPointF(first.center().x(), first.bottom() + 2), true), 0);
    QCOMPARE(view.pageAt(QPointF(first.center().x(), first.bottom() + StudyPDFView::kPageSpacing - 2), true),
             1);
}

void TestStudyPDFView::currentPageAndDestinations() {
    StudyPDFView view;
    view.resize(700, 500);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The spy is created after the document is set and shown, so it counts only the jump. Going
    // from page 0 to 3 must signal once, not once for each page passed.
    QSignalSpy pages(&view, &StudyPDFView::currentPageChanged);
    view.goToPage(3);
    QCOMPARE(view.currentPage(), 3);
    QCOMPARE(pages.size(), 1);
    PDFDestination d = view.currentDestination();
    QCOMPARE(d.page, 3);
    // A plain page jump puts the page's top edge at the top of the view, and y counts from the
    // bottom, so the destination reads back as the full page height of 792.
    QVERIFY(std::abs(d.point.y() - 792) < 0.5);
    // A destination comes back as it went, within a pixel.
    view.goToDestination(PDFDestination{4, QPointF(0, 333), true});
    d = view.currentDestination();
    QCOMPARE(d.page, 4);
    // Scrolling moves in whole pixels, and one pixel covers 1 / scale page units; at a scale of 2
    // that would allow an error of half a unit.
    QVERIFY(std::abs(d.point.y() - 333) <= 1 / view.scaleFactor());
    // At the very end the last page is the current one.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCOMPARE(view.currentPage(), 5);
    // Page numbers out of range are clamped to the nearest end: 99 becomes 5 and -5 becomes 0.
    view.goToPage(99);
    QCOMPARE(view.currentPage(), 5);
    view.goToPage(-5);
    QCOMPARE(view.currentPage(), 0);
}

void TestStudyPDFView::rendersOffTheGuiThread() {
    StudyPDFView view;
    view.resize(700, 500);
    // The spy has to exist before setDocument, or a signal sent from inside that call would go
    // unnoticed.
    QSignalSpy rendered(&view, &StudyPDFView::pageRendered);
    view.setDocument(&m_document, m_path);
    // Images arrive later, from the renderer: never inside setDocument.
    QCOMPARE(rendered.size(), 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isRenderComplete());
    QVERIFY(rendered.size() >= 1);
    QCOMPARE(rendered.first().first().toInt(), 0);
    const QImage shot = view.viewport()->grab().toImage();
    const QRectF page = view.pageRectInViewport(0);
    // The grabbed image is in device pixels while the view works in logical ones, so each position
    // is multiplied by the device pixel ratio before a pixel is read.
    const QPoint text = view.viewportFromPage(0, QPointF(73, 720 + 3)).toPoint() * shot.devicePixelRatio();
    // A single pixel could fall between two strokes, so 40 pixels along the first text line are
    // searched for a dark one.
    bool ink = false;
    for (int dx = 0; dx < 40 && !ink; ++dx)
        ink = qGray(shot.pixel(text + QPoint(dx, 0))) < 128;
    QVERIFY(ink);
    QCOMPARE(shot.pixelColor((page.topLeft() + QPointF(5, 5)).toPoint() * shot.devicePixelRatio()),
             QColor(Qt::white));
    // Scrolling to far pages asks for them.
    view.goToPage(5);
    QTRY_VERIFY(view.isRenderComplete());
}

void TestStudyPDFView::highZoomAddsADetailTile() {
    StudyPDFView view;
    view.resize(600, 400);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The zoom comes before the jump, so that the scroll position is worked out for the final
    // layout.
    view.setScaleFactor(StudyPDFView::kMaxScale);
    view.goToDestination(PDFDestination{0, QPointF(72, 730), true});
    QTRY_VERIFY(view.isRenderComplete());
    // The whole-page image is bounded; text is still sharp because the visible part has its own tile.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates this lambda anew on each try, so every attempt counts the
            // near-black pixels of a fresh grab.
            const QImage shot = view.viewport()->grab().toImage();
            int dark = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    dark += qGray(shot.pixel(x, y)) < 40;
            }
            return dark > 500;
        }(),
        5000);
}

void TestStudyPDFView::detailTileNearTheBottomIsItsRegionOfTheWholePage() {
    // A page large enough at the highest zoom to need a tile, with text all over it.
    RawPdfWriter w;
    RawPdfWriter::Page page;
    // The 38 lines run from y = 20 to 20 + 14 * 37 = 538, inside the height of 560. Each carries
    // its own number, so a picture shifted by whole lines does not match as well as one in the
    // right place.
    page.mediaBox = QRectF(0, 0, 420, 560);
    for (int k = 0; k < 38; ++k)
        page.content += RawPdfWriter::text(20, 20 + 14 * k, 11, "Line " + QByteArray::number(k) + " of a tile");
    w.addPage(page);
    const QString path = PdfFixtures::writeRaw(w, QStringLiteral("tile-depth.pdf"));
    // Declared before the view and therefore destroyed after it, so the view never outlives the
    // document it shows.
    QPdfDocument document;
    QCOMPARE(document.load(path), QPdfDocument::Error::None);
    StudyPDFView view;
    view.resize(600, 400);
    view.setDocument(&document, path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(StudyPDFView::kMaxScale);
    view.goToDestination(PDFDestination{0, QPointF(20, 40), true}); // near the bottom
    QTRY_VERIFY_WITH_TIMEOUT(view.isRenderComplete(), 10000);
    const QRect page0 = view.pageRectInViewport(0).toAlignedRect();
    // Four pixels are cut off on each side to keep the page's edge and the viewport's border out
    // of the comparison.
    const QRect area = page0.intersected(view.viewport()->rect()).adjusted(4, 4, -4, -4);
    QVERIFY(area.height() > 100);
    const QImage shot = view.viewport()->grab(area).toImage();
    const double dpr = shot.devicePixelRatio();
    const QSize pixels(int(std::lround(420 * StudyPDFView::kMaxScale * dpr)),
                       int(std::lround(560 * StudyPDFView::kMaxScale * dpr)));
    // The reference is the whole page rendered in one go at the same device resolution, without a
    // tile, so the grab must be found in it at the matching place.
    const QImage full = view.renderUnfiltered(0, pixels, QRect());
    // The page's top-left is above the viewport once scrolled. With the page at y = -1000 and the
    // area at y = 4, the grab starts 1004 logical pixels down the page, or 2008 at a ratio of 2.
    const QPoint expected = ((area.topLeft() - page0.topLeft()) * dpr);
    // The result is the distance from the expected place, so a correct tile gives about (0, 0);
    // one pixel is allowed for rounding.
    const QPoint best = ImageMatch::offsetIn(full, shot, expected, QPoint(4, 24));
    QVERIFY2(std::abs(best.x()) <= 1 && std::abs(best.y()) <= 1,
             qPrintable(QStringLiteral("off by %1, %2 pixels").arg(best.x()).arg(best.y())));
}

void TestStudyPDFView::highZoomImagesGoWhenTheZoomEnds() {
    StudyPDFView view;
    view.resize(600, 400);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isRenderComplete() && view.hasPageImage(1)); // the first page and the next
    // Average size of a page image at the fitted zoom, the yardstick for the check after zooming
    // back.
    const qint64 perPage = view.cachedBytes() / view.cachedPageCount(); // the pages are alike
    QVERIFY(perPage > 0);
    // Read every page at the highest zoom, near its bottom, where it needs a tile.
    view.setScaleFactor(StudyPDFView::kMaxScale);
    for (int page = 0; page < view.pageCount(); ++page) {
        view.goToDestination(PDFDestination{page, QPointF(72, 100), true});
        QTRY_VERIFY_WITH_TIMEOUT(view.isRenderComplete(), 10000);
    }
    // Proves that the high zoom really filled the cache; otherwise the final check would pass
    // without anything having been dropped.
    QVERIFY(view.cachedBytes() > 8 * perPage * view.cachedPageCount());
    view.setAutoScales(true);
    view.goToPage(0);
    QTRY_VERIFY(view.isRenderComplete() && view.hasPageImage(1));
    // Every image the view still holds is one of this zoom.
    QTRY_VERIFY2(view.cachedBytes() <= perPage * view.cachedPageCount(),
                 qPrintable(QStringLiteral("%1 bytes in %2 pages, %3 a page at this zoom")
                                .arg(view.cachedBytes())
                                .arg(view.cachedPageCount())
                                .arg(perPage)));
}

void TestStudyPDFView::themeTransformsPagesAndBackground() {
    StudyPDFView view;
    view.resize(700, 500);
    view.setDocument(&m_document, m_path);
    view.setPageBackground(QColor(128, 128, 128));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The first rendering must be over before the colours change, so that the incomplete state
    // checked next can only come from the new matrix.
    QTRY_VERIFY(view.isRenderComplete());
    const PDFColorMatrix dark = PDFColorMatrix::forTheme(PDFTheme::dark);
    view.setColorMatrix(dark);
    QVERIFY(!view.isRenderComplete()); // the pages are drawn again in the new colours
    QTRY_VERIFY(view.isRenderComplete());
    const QImage shot = view.viewport()->grab().toImage();
    const QRectF page = view.pageRectInViewport(view.currentPage());
    const qreal dpr = shot.devicePixelRatio();
    // A point 8 pixels inside the page corner is blank paper, so it must show what the matrix
    // makes of white, give or take 2 for rounding.
    const QColor paper = shot.pixelColor((page.topLeft() + QPointF(8, 8)).toPoint() * dpr);
    const QColor want = dark.map(QColor(Qt::white));
    QVERIFY2(std::abs(paper.red() - want.red()) <= 2 && std::abs(paper.blue() - want.blue()) <= 2,
             qPrintable(paper.name()));
    // x = 3 lies in the strip left of the page, which holds only while kPageMargin is wider than
    // that.
    const QColor around = shot.pixelColor(QPoint(3, 250) * dpr);
    QCOMPARE(around.rgb(), dark.map(QColor(128, 128, 128)).rgb());
}

void TestStudyPDFView::dragSelectsAcrossLinesAndPages() {
    StudyPDFView view;
    view.resize(700, 900);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // At scale 1 a page unit is a pixel. The lowest 330 units of page 1, the gap and the 82 units
    // down to the target on page 2 (792 - 710) then fit in the 900 pixel window.
    view.setScaleFactor(1.0);
    view.goToDestination(PDFDestination{0, QPointF(0, 330), true});
    QSignalSpy changes(&view, &StudyPDFView::selectionChanged);
    // From line 28 of page 1 over the page break to the heading of page 2.
    const QPoint from = view.viewportFromPage(0, inLine(28, 75)).toPoint();
    const QPoint to = view.viewportFromPage(1, inLine(1, 140)).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // The pointer moves in eighths of the way, as a real drag does; the last step, 8 / 8, ends
    // exactly on the release point.
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(view.viewport(), from + (to - from) * i / 8);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    QVERIFY(changes.size() >= 1);
    const PDFTextSelection& s = view.selection();
    QCOMPARE(s.ranges.size(), 2);
    QCOMPARE(s.ranges[0].page, 0);
    QCOMPARE(s.ranges[1].page, 1);
    QVERIFY2(s.text().startsWith(QStringLiteral("Line 28 of page 1")), qPrintable(s.text()));
    QVERIFY2(s.text().contains(QStringLiteral("Page 2")), qPrintable(s.text()));
    QVERIFY(s.text().contains(QStringLiteral("Line 30 of page 1")));
    QVERIFY(!s.text().contains(QStringLiteral("Line 27 of page 1")));
    QVERIFY(!s.text().contains(QStringLiteral("Line 2 of page 2")));
    // One line per line and page.
    const QList<PDFSelectionLine> lines = view.selectionLines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0].page, 0);
    QCOMPARE(lines[4].page, 1);
    // A press without a drag clears it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, from);
    QVERIFY(view.selection().isEmpty());
}

void TestStudyPDFView::doubleClickSelectsAWordAndCopyCopiesIt() {
    StudyPDFView view;
    view.resize(700, 600);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.goToPage(2);
    // "ordinary" in line 3 of page 3.
    const QString line = view.pageText(2);
    QVERIFY(line.contains(QStringLiteral("ordinary")));
    const PDFTextSelection probe = view.selectText(2, view.pageGeometry(2).qtPdfFromPage(inLine(3, 72)), 2,
                                                   view.pageGeometry(2).qtPdfFromPage(inLine(3, 400)));
    const int at = probe.text().indexOf(QStringLiteral("ordinary"));
    QVERIFY(at > 0);
    // The offset within the probe plus the probe's own start gives the index in the page: a start
    // of 120 and an offset of 15 would give 135. The 8 is the length of "ordinary".
    const PDFTextRange word = view.textRange(2, probe.ranges.first().start + at, 8);
    QVERIFY(!word.bounds.isEmpty());
    const QRectF box = view.pageGeometry(2).pageFromQtPdf(word.bounds.first());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.viewportFromPage(2, box.center()).toPoint());
    QCOMPARE(view.selection().text(), QStringLiteral("ordinary"));
    // Cleared first so that text copied earlier cannot pass for the result.
    QApplication::clipboard()->clear();
    QTest::keySequence(&view, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ordinary"));
}

QStringList TestStudyPDFView::menuItemsShownFor(StudyPDFView* view) {
    QStringList shown;
    // The timer must be set before the event is sent: showing the menu blocks inside sendEvent in
    // an event loop of its own. The timer fires in that loop, notes the items and closes the menu,
    // which lets sendEvent return with the list filled.
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                shown.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            menu->close();
        }
    });
    const QPoint at = view->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return shown;
}

void TestStudyPDFView::contextMenuIsTrimmedOnlyInLock() {
    QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
    MenuView view;
    view.resize(600, 400);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QStringList open = menuItemsShownFor(&view);
    QCOMPARE(open,
             (QStringList{"Search the Web", "Share", "-", "Copy", "-", "Zoom In", "Zoom Out", "Fit Width"}));
    FocusEngine::shared().start(QStringLiteral("Focus"), nullptr, nullptr, FocusMode::lock);
    QVERIFY(FocusEngine::shared().isLocked());
    const QStringList locked = menuItemsShownFor(&view);
    // The session ends before the comparison, because a failing QCOMPARE returns at once and would
    // leave the lock on for the tests that follow.
    FocusEngine::shared().end();
    // The separator goes along with the two items above it, so the trimmed menu does not open with
    // a line.
    QCOMPARE(locked, (QStringList{"Copy", "-", "Zoom In", "Zoom Out", "Fit Width"}));
}

void TestStudyPDFView::noStandardMenuShowsNoMenu() {
    NoMenuView view;
    view.resize(600, 400);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The lock is on so that the path that trims menus also meets a null one.
    FocusEngine::shared().start(QStringLiteral("Focus"), nullptr, nullptr, FocusMode::lock);
    const QStringList shown = menuItemsShownFor(&view);
    FocusEngine::shared().end();
    QVERIFY(shown.isEmpty());
    QVERIFY(!QApplication::activePopupWidget());
}

void TestStudyPDFView::anotherDocumentStartsClean() {
    StudyPDFView view;
    view.resize(600, 400);
    view.setDocument(&m_document, m_path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // An annotation and a current page of 4 are state that the next document, with only two pages,
    // must not inherit.
    view.addAnnotation(1, QRectF(72, 600, 100, 12), Qt::yellow);
    view.goToPage(4);
    QPdfDocument other;
    const QString path = PdfFixtures::writeNumberedPdf(QStringLiteral("other.pdf"), 2, 2);
    QCOMPARE(other.load(path), QPdfDocument::Error::None);
    view.setDocument(&other, path);
    QCOMPARE(view.pageCount(), 2);
    QCOMPARE(view.annotationCount(), 0);
    QCOMPARE(view.currentPage(), 0);
    QTRY_VERIFY(view.isRenderComplete());
    // The second document is declared after the view and so is destroyed first; by then the view
    // has been told to show none.
    view.setDocument(nullptr, QString());
    QCOMPARE(view.pageCount(), 0);
    // With no pages nothing is waiting to be drawn, so this holds at once and needs no retry.
    QVERIFY(view.isRenderComplete());
}

QUILLMERE_TEST_MAIN(TestStudyPDFView)
#include "tst_studypdfview.moc"
