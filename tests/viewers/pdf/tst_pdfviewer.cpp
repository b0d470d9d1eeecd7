// labels: gui
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "app/ViewerBridge.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFHighlightRects.h"
#include "viewers/pdf/PDFViewer.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// What the capsule shows, left to right, as a user reads it.
QStringList capsuleText(const PDFViewer& viewer) {
    const PDFStatusCapsule* c = viewer.capsule();
    QStringList out;
    // A hidden capsule gives an empty list, so a hidden capsule and one that shows only the page
    // number compare differently.
    if (!c->isVisible()) return out;
    // The previous button stands for the whole navigator. Its three parts go in together, for
    // example "^", "1 of 3", "v", "2 / 6", so the counter is at index 1 whenever a search has
    // matches.
    if (c->previousButton()->isVisible())
        out << QStringLiteral("^") << c->counterLabel()->text() << QStringLiteral("v");
    if (c->statusLabel()->isVisible()) out << c->statusLabel()->text();
    out << c->pageLabel()->text();
    return out;
}

// Types at the cursor and does not clear the field first, so a second call continues the text: "c"
// and then "hlorophyll" make "chlorophyll".
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

} // namespace

// Drives a shown PDFViewer with mouse and key events and reads the result from its widgets, its
// controller, the bridge and the stored resource. Tests go through show(), which returns once
// loading has ended and the reading position is back. Changes that arrive through the event loop
// are awaited with the QTRY macros, while plain QCOMPARE and QVERIFY demand that the effect is
// there at once. Screenshots are written for people to look at; only the saving is checked.
class TestPDFViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void failureView_data();
    void failureView();
    void pageIndicatorFollowsTheReader();
    void searchFieldAndCapsule();
    void findShortcutAndZoomShortcuts();
    void outlinePopover();
    void themeMenuFollowsTheController();
    void comesBackWithANewController();
    void selectHighlightAndScreenshotEachTheme();

private:
    // The caller owns the viewer but also the bridge, which the viewer still uses while it goes
    // away. Declare the bridge first, so that it is destroyed last.
    std::unique_ptr<PDFViewer> show(Resource* r, ViewerBridge* bridge, QSize size = QSize(900, 700));
    // Path of a 12-page file written once and imported by several tests. They damage the stored
    // copy in the library, not this one.
    QString m_twelve;
};

void TestPDFViewer::initTestCase() {
    // A failure here makes QtTest skip the other tests, which could not import anything without a
    // store.
    QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    m_twelve = PdfFixtures::writeNumberedPdf(QStringLiteral("twelve.pdf"), 12, 30);
}

std::unique_ptr<PDFViewer> TestPDFViewer::show(Resource* r, ViewerBridge* bridge, QSize size) {
    auto viewer = std::make_unique<PDFViewer>(r, bridge);
    // Sized before it is shown, so the first layout already has the final width.
    viewer->resize(size);
    viewer->show();
    // QVERIFY returns from its function without a value and cannot be used here, so a timeout only
    // warns. The caller's own checks then fail on the unfinished viewer.
    if (!QTest::qWaitForWindowExposed(viewer.get())) qWarning("not exposed");
    viewer->controller()->setSaveDebounceForTesting(30);
    if (!QTest::qWaitFor([&] { return !viewer->controller()->isLoading(); }, 5000)) qWarning("not loaded");
    // A document that failed to load has no position to restore, and waiting for one would only
    // use up the two seconds.
    if (!viewer->controller()->failed())
        if (!QTest::qWaitFor([&] { return viewer->controller()->restored(); }, 2000))
            qWarning("not restored");
    return viewer;
}

void TestPDFViewer::failureView_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "removed"
                             << "The file is missing from the library.";
    QTest::newRow("protected") << "protected"
                               << "This PDF is protected with a password.";
    QTest::newRow("damaged") << "damaged"
                             << "The file is damaged or is not a PDF.";
}

void TestPDFViewer::failureView() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // The protected file is imported as it is. The other two cases import a good PDF and spoil its
    // stored copy afterwards.
    Resource* r = PdfFixtures::importPdf(how == QLatin1String("protected")
                                             ? QStringLiteral(QUILLMERE_FIXTURES "/pdf/protected.pdf")
                                             : m_twelve);
    const QString stored = dataFilePath(pdfsFolderURL(), *r->fileName());
    if (how == QLatin1String("removed")) {
        QVERIFY(QFile::remove(stored));
    } else if (how == QLatin1String("damaged")) {
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // An eighth of the file keeps the PDF header but loses the end, where a reader looks for
        // the cross-reference table.
        QVERIFY(f.resize(f.size() / 8));
    }
    ViewerBridge bridge;
    // Shown only now, because the viewer loads the file as it comes up and the damage has to be
    // done by then.
    auto viewer = show(r, &bridge);
    QVERIFY(viewer->controller()->failed());
    QVERIFY(viewer->failureView()->isVisible());
    QStringList texts;
    for (const QLabel* l : viewer->failureView()->findChildren<QLabel*>()) {
        // Labels without text are passed over. The comparison below covers all the rest, so an
        // extra message would fail it too.
        if (!l->text().isEmpty()) texts.append(l->text());
    }
    QCOMPARE(texts, (QStringList{"Can’t open this PDF", reason}));
    QVERIFY(!viewer->capsule()->isVisible());
    // Only the capsule goes away on failure; the search field and the reading menu stay in the
    // toolbar.
    QVERIFY(viewer->searchField()->isVisible());
    QVERIFY(viewer->readingMenuButton()->isVisible());
    QVERIFY(viewer->grab().save(PdfFixtures::screenshotDir() +
                                QStringLiteral("/pdfviewer-failed-%1.png").arg(how)));
}

void TestPDFViewer::pageIndicatorFollowsTheReader() {
    RawPdfWriter one;
    one.addPage(RawPdfWriter::textPage({"Only page"}));
    ViewerBridge bridge;
    {
        auto viewer =
            show(PdfFixtures::importPdf(PdfFixtures::writeRaw(one, QStringLiteral("one.pdf"))), &bridge);
        QCOMPARE(capsuleText(*viewer), QStringList{"1 / 1"});
    }
    ViewerBridge other;
    auto viewer = show(PdfFixtures::importPdf(m_twelve), &other);
    QCOMPARE(capsuleText(*viewer), QStringList{"1 / 12"});
    QScrollBar* bar = viewer->controller()->pdfView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(capsuleText(*viewer), QStringList{"12 / 12"});
    // Anchors count pages from 0 and the capsule from 1, so page(4) reads "5 / 12".
    other.jump(Anchor::page(4));
    QTRY_COMPARE(capsuleText(*viewer), QStringList{"5 / 12"});
}

void TestPDFViewer::searchFieldAndCapsule() {
    RawPdfWriter w;
    for (int i = 0; i < 6; ++i) {
        QList<QByteArray> lines{"Page " + QByteArray::number(i + 1)};
        // The word is on page indices 1, 3 and 4, that is pages 2, 4 and 5. Three matches are
        // expected, the first at "2 / 6" and the last at page index 4.
        if (i == 1 || i == 3 || i == 4) lines.append("Chlorophyll absorbs light.");
        w.addPage(RawPdfWriter::textPage(lines));
    }
    ViewerBridge bridge;
    auto viewer = show(PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("find.pdf"))), &bridge);
    PDFController* c = viewer->controller();
    QLineEdit* field = viewer->searchField();
    QCOMPARE(field->placeholderText(), QStringLiteral("Search in document"));
    // The query is typed in small letters while the page has a capital C, so the search has to
    // ignore case. The bridge then reports the text as the page spells it.
    type(field, QStringLiteral("c"));
    QCOMPARE(capsuleText(*viewer), (QStringList{"Press Return to search", "1 / 6"}));
    type(field, QStringLiteral("hlorophyll"));
    QTest::keyClick(field, Qt::Key_Return);
    // The search runs on a worker; the capsule says so until it ends.
    QVERIFY(capsuleText(*viewer).contains(QStringLiteral("Searching…")));
    QTRY_COMPARE(capsuleText(*viewer), (QStringList{"^", "1 of 3", "v", "2 / 6"}));
    QCOMPARE(bridge.selectedText(), QStringLiteral("Chlorophyll"));
    QTRY_VERIFY(c->pdfView()->isRenderComplete());
    QVERIFY(viewer->grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfviewer-search.png")));
    // Return on unchanged text steps to the next match and does not search again, so no wait is
    // needed.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(capsuleText(*viewer).at(1), QStringLiteral("2 of 3"));
    QTest::mouseClick(viewer->capsule()->nextButton(), Qt::LeftButton);
    // From match 2 the first click goes to 3 and the second wraps to 1.
    QTest::mouseClick(viewer->capsule()->nextButton(), Qt::LeftButton);
    QCOMPARE(capsuleText(*viewer).at(1), QStringLiteral("1 of 3")); // wrapped
    QTest::mouseClick(viewer->capsule()->previousButton(), Qt::LeftButton);
    // Stepping back from the first match wraps to the last.
    QCOMPARE(capsuleText(*viewer).at(1), QStringLiteral("3 of 3"));
    QTRY_COMPARE(c->pageIndex(), 4);
    // An edit removes the navigator and the marks at once, before any new search.
    QTest::keyClick(field, Qt::Key_S);
    QCOMPARE(capsuleText(*viewer), (QStringList{"Press Return to search", "5 / 6"}));
    QCOMPARE(c->pdfView()->highlightedSelectionCount(), 0);
    // The current match is also the view's selection, so the edit has to clear it along with the
    // marks.
    QVERIFY(c->pdfView()->selection().isEmpty());
    QTest::keyClick(field, Qt::Key_Return);
    // The field now reads "chlorophylls", which is not in the document. The page stays where the
    // last match left it.
    QTRY_COMPARE(capsuleText(*viewer), (QStringList{"No matches", "5 / 6"}));
    QTest::keyClick(field, Qt::Key_X);
    QCOMPARE(capsuleText(*viewer), (QStringList{"Press Return to search", "5 / 6"}));
    field->clear();
    // Emptying the field also removes the hint, and only the page number is left.
    QCOMPARE(capsuleText(*viewer), QStringList{"5 / 6"});
}

void TestPDFViewer::findShortcutAndZoomShortcuts() {
    ViewerBridge bridge;
    auto viewer = show(PdfFixtures::importPdf(m_twelve), &bridge);
    StudyPDFView* view = viewer->controller()->pdfView();
    view->setFocus();
    QVERIFY(view->hasFocus());
    // The scale on opening, which the view fits by itself. The steps below are measured against
    // it.
    const double fit = view->scaleFactor();
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(std::abs(view->scaleFactor() - fit * StudyPDFView::kZoomStep) < 1e-9);
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    // Ctrl with = zooms in just as Ctrl with + does, so this step back leaves one step over the
    // fitted scale.
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(std::abs(view->scaleFactor() - fit * StudyPDFView::kZoomStep) < 1e-9);
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    // Ctrl+0 switches automatic fitting back on and does not merely set the old number.
    QVERIFY(view->autoScales());
    QCOMPARE(view->scaleFactor(), fit);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(viewer->searchField()->hasFocus());
}

void TestPDFViewer::outlinePopover() {
    RawPdfWriter w;
    for (int i = 0; i < 5; ++i)
        w.addPage(RawPdfWriter::textPage({"Page " + QByteArray::number(i + 1)}));
    using E = RawPdfWriter::OutlineEntry;
    using A = RawPdfWriter::Action;
    // The tags in the title must appear as typed and not be read as rich text.
    E a{QStringLiteral("Cells <i>and</i> tissues"), A::goTo(1), {}};
    a.children = {
        E{QStringLiteral(
              "A rather long section title that needs more than one line of the list to show itself"),
          A::goTo(2),
          {}}};
    // The last entry has an empty action and so no target page. With the nested child the list
    // shows four rows: Cells, its child, Index, Nowhere.
    w.setOutline({a, E{QStringLiteral("Index"), A::goTo(4), {}}, E{QStringLiteral("Nowhere"), A{}, {}}});
    ViewerBridge bridge;
    auto viewer = show(PdfFixtures::importPdf(PdfFixtures::writeRaw(w, QStringLiteral("toc.pdf"))), &bridge);
    QTRY_VERIFY(!viewer->controller()->outline().isEmpty()); // read after the document is shown
    QTest::mouseClick(viewer->outlineButton(), Qt::LeftButton);
    QVERIFY(viewer->showOutline());
    PDFOutlinePopover* pop = viewer->outlinePopover();
    QTRY_VERIFY(pop->isVisible());
    QCOMPARE(pop->size(), QSize(320, 420)); // the frame the outline list is shown in
    QVERIFY(!pop->showsPlaceholder());
    QCOMPARE(pop->list()->count(), 4);
    QCOMPARE(pop->list()->item(0)->text(), QStringLiteral("Cells <i>and</i> tissues"));
    // The nested row holds 1 in this role although its target is page index 2, so the number is
    // not the page.
    QCOMPARE(pop->list()->item(1)->data(Qt::UserRole).toInt(), 1);
    QVERIFY(pop->grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfviewer-outline.png")));
    // Rows are not widgets. The click goes to the list's viewport, and visualItemRect() gives the
    // row in that viewport's coordinates.
    QTest::mouseClick(pop->list()->viewport(), Qt::LeftButton, {},
                      pop->list()->visualItemRect(pop->list()->item(2)).center());
    QTRY_COMPARE(viewer->controller()->pageIndex(), 4);
    // The flag is already off when the jump has arrived, but the popover itself may take a little
    // longer to hide.
    QVERIFY(!viewer->showOutline());
    QTRY_VERIFY(!pop->isVisible());
    // A row that leads nowhere closes the popover without moving.
    QTest::mouseClick(viewer->outlineButton(), Qt::LeftButton);
    QTRY_VERIFY(pop->isVisible());
    // The scroll value and not the page index, since it also reveals a move within the page.
    const int value = viewer->controller()->pdfView()->verticalScrollBar()->value();
    QTest::mouseClick(pop->list()->viewport(), Qt::LeftButton, {},
                      pop->list()->visualItemRect(pop->list()->item(3)).center());
    QTRY_VERIFY(!pop->isVisible());
    QCOMPARE(viewer->controller()->pdfView()->verticalScrollBar()->value(), value);

    // Without an outline: the placeholder.
    ViewerBridge other;
    auto plain = show(PdfFixtures::importPdf(m_twelve), &other);
    QTest::mouseClick(plain->outlineButton(), Qt::LeftButton);
    QTRY_VERIFY(plain->outlinePopover()->isVisible());
    QVERIFY(plain->outlinePopover()->showsPlaceholder());
    QVERIFY(plain->outlinePopover()->grab().save(PdfFixtures::screenshotDir() +
                                                 QStringLiteral("/pdfviewer-no-outline.png")));
    plain->setShowOutline(false);
}

void TestPDFViewer::themeMenuFollowsTheController() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    // An unknown stored name, set before the viewer exists, must open as Original.
    r->setPdfTheme(QStringLiteral("night"));
    ViewerBridge bridge;
    auto viewer = show(r, &bridge);
    QVERIFY(viewer->themeAction(PDFTheme::auto_)->isChecked());
    QStringList labels;
    for (PDFTheme t : allPDFThemes())
        labels.append(viewer->themeAction(t)->text());
    QCOMPARE(labels, (QStringList{"Original", "Sepia", "Dark"}));
    viewer->themeAction(PDFTheme::sepia)->trigger();
    // Triggering the action reaches the controller and the resource before it returns, hence no
    // waiting.
    QCOMPARE(viewer->controller()->theme(), PDFTheme::sepia);
    QCOMPARE(r->pdfTheme(), QStringLiteral("sepia"));
    QVERIFY(viewer->themeAction(PDFTheme::sepia)->isChecked());
    // The other direction: a change made on the controller moves the check mark, and the old one
    // is cleared.
    viewer->controller()->setTheme(PDFTheme::dark);
    QVERIFY(viewer->themeAction(PDFTheme::dark)->isChecked());
    QVERIFY(!viewer->themeAction(PDFTheme::sepia)->isChecked());
}

void TestPDFViewer::comesBackWithANewController() {
    Resource* r = PdfFixtures::importPdf(m_twelve);
    ViewerBridge bridge;
    auto viewer = show(r, &bridge);
    // QPointer turns null when its object is deleted, which is how the test sees below that the
    // old controller is gone.
    QPointer<PDFController> first = viewer->controller();
    bridge.jump(Anchor::page(6));
    QTRY_COMPARE(first->pageIndex(), 6);
    viewer->hide();
    // Hiding detaches the controller and saves the page, but the object lives on until the viewer
    // is shown again.
    QVERIFY(first->isDetached());
    QCOMPARE(r->pdfPageIndex(), 6);
    viewer->show();
    QVERIFY(!first); // the old one is gone with its view
    PDFController* second = viewer->controller();
    QVERIFY(second->isAttached() && !second->isDetached());
    QTRY_VERIFY(second->restored());
    QCOMPARE(second->pageIndex(), 6);
    bridge.jump(Anchor::page(9));
    QTRY_COMPARE(second->pageIndex(), 9);
    viewer.reset(); // leaving the screen saves at once
    QCOMPARE(r->pdfPageIndex(), 9);
    // Leaving also clears the position on the bridge, which therefore has to outlive the viewer.
    QCOMPARE(bridge.currentAnchor(), std::nullopt);
}

void TestPDFViewer::selectHighlightAndScreenshotEachTheme() {
    QList<QStringList> pages;
    for (int p = 0; p < 4; ++p) {
        QStringList lines{QStringLiteral("Chapter %1").arg(p + 1)};
        for (int k = 0; k < 30; ++k)
            lines.append(
                QStringLiteral("Photosynthesis turns light into chemical energy, line %1.").arg(k + 1));
        pages.append(lines);
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeTextPdf(QStringLiteral("themes.pdf"), pages));
    QVERIFY(r);
    ViewerBridge bridge;
    auto viewer = show(r, &bridge);
    PDFController* c = viewer->controller();
    StudyPDFView* view = c->pdfView();
    QTRY_VERIFY(view->isRenderComplete());
    // Drag from the start of line 2 to the middle of line 3 (QPdfWriter: baselines 16 points apart from 72).
    const QPointF from = view->viewportFromPage(0, QPointF(70, 792 - 88 - 16 + 4));
    // Page coordinates count upward from the bottom of a 792-point page. The drag ends at y = 676,
    // one line of 16 points below its start at 692; the 4 lifts both points off the baseline into
    // the letters.
    const QPointF to = view->viewportFromPage(0, QPointF(300, 792 - 88 - 32 + 4));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(view->viewport(), ((from + to) / 2).toPoint());
    QTest::mouseMove(view->viewport(), to.toPoint());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to.toPoint());
    QVERIFY2(bridge.selectedText().startsWith(
                 QStringLiteral("Photosynthesis turns light into chemical energy, line 2.")),
             qPrintable(bridge.selectedText()));
    QVERIFY(viewer->grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfviewer-selection.png")));
    bridge.addHighlight(HighlightCategory::keyIdea);
    QCOMPARE(r->highlights().size(), 1);
    QCOMPARE(decodePDFRects(r->highlights().first()).size(), 2);
    for (PDFTheme t : allPDFThemes()) {
        c->setTheme(t);
        // A new theme draws the pages again, so the screenshot waits until that is done.
        QTRY_VERIFY(view->isRenderComplete());
        const QString file =
            PdfFixtures::screenshotDir() + QStringLiteral("/pdfviewer-%1.png").arg(rawValue(t));
        QVERIFY(viewer->grab().save(file));
    }
}

QUILLMERE_TEST_MAIN(TestPDFViewer)
#include "tst_pdfviewer.moc"
