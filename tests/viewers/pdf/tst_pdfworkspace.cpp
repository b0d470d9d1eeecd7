// labels: gui
// A real multi-page PDF in the Workspace: select, highlight from the selection bar, switch themes, snip a
// region through the snip overlay, leave and come back.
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
#include "workspace/SelectionBar.h"
#include "workspace/SnipOverlay.h"
#include "workspace/WorkspaceView.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyWindow.h"

#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

// Runs the PDF viewer inside the Workspace and the study window, where AppState supplies the
// bridge. The first test follows one resource through selecting, highlighting, snipping, leaving
// and reopening, and each step builds on the state the one before left. The second checks that the
// page takes the keyboard without a click. Both import their own PDF, while the viewer factory and
// the host widget are set up once for the whole class.
class TestPDFWorkspace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readHighlightSnipLeaveAndReturn();
    void pageHasTheKeysOnOpenAndOnReturn();

private:
    WorkspaceView* openWorkspace(Resource* r);
    // Null when the workspace holds no viewer or one of another type, so callers check it before
    // use.
    PDFViewer* viewerOf(WorkspaceView* w) { return qobject_cast<PDFViewer*>(w->viewer()); }
    std::unique_ptr<QWidget> m_host;
};

void TestPDFWorkspace::initTestCase() {
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
    mainContext()->setAutosaveEnabled(false);
    // WorkspaceView gets its viewer from this factory. It has to be set before the first workspace
    // is opened, and it gives no widget for resources that are not PDFs.
    WorkspaceView::setViewerFactory(
        [](Resource* r, ViewerBridge* bridge, bool compact, QWidget* parent) -> QWidget* {
            return r && r->kind() == ResourceKind::pdf ? makePDFViewer(r, bridge, compact, parent) : nullptr;
        });
    m_host = std::make_unique<QWidget>();
    m_host->resize(1200, 800);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestPDFWorkspace::cleanupTestCase() {
    // The factory is shared by all workspaces, so it is taken back here.
    WorkspaceView::setViewerFactory({});
    m_host.reset();
    AppState::shared().resetForTesting();
}

WorkspaceView* TestPDFWorkspace::openWorkspace(Resource* r) {
    // The resource is opened in AppState before the view is built for it.
    AppState::shared().open(r);
    auto* w = new WorkspaceView(r, m_host.get());
    // The host has no layout, so the workspace is given its full area by hand.
    w->setGeometry(m_host->rect());
    w->show();
    return w;
}

void TestPDFWorkspace::readHighlightSnipLeaveAndReturn() {
    QList<QStringList> pages;
    for (int p = 0; p < 5; ++p) {
        QStringList lines{QStringLiteral("Chapter %1: Light and life").arg(p + 1)};
        for (int k = 0; k < 32; ++k)
            lines.append(
                QStringLiteral("Chlorophyll in the thylakoid membrane absorbs red and blue light, %1.")
                    .arg(k + 1));
        pages.append(lines);
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeTextPdf(QStringLiteral("workspace.pdf"), pages),
                                         QStringLiteral("Photosynthesis notes"));
    QVERIFY(r);

    // The host is the parent of the workspace, but the test deletes it itself to leave the screen.
    // The QPointer turns null at that moment.
    QPointer<WorkspaceView> ws = openWorkspace(r);
    PDFViewer* viewer = viewerOf(ws);
    QVERIFY(viewer);
    PDFController* c = viewer->controller();
    QTRY_VERIFY(c->restored());
    StudyPDFView* view = c->pdfView();
    ViewerBridge* bridge = AppState::shared().bridge();
    QVERIFY(bridge->canHighlight());
    QTRY_VERIFY(view->isRenderComplete());

    // Select two lines with the mouse; the selection bar offers the categories.
    const QPointF from = view->viewportFromPage(0, QPointF(70, 792 - 88 - 16 + 4));
    const QPointF to = view->viewportFromPage(0, QPointF(320, 792 - 88 - 32 + 4));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(view->viewport(), ((from + to) / 2).toPoint());
    QTest::mouseMove(view->viewport(), to.toPoint());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to.toPoint());
    QVERIFY(bridge->hasSelection());
    QTRY_VERIFY(ws->selectionBar()->isVisible());
    QVERIFY(ws->grab().save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfworkspace-selection.png")));
    QPushButton* keyIdea = nullptr;
    for (QPushButton* b : ws->selectionBar()->findChildren<QPushButton*>()) {
        // Found by its visible label; if the label changes, keyIdea stays null and the check below
        // stops the test.
        if (b->text() == QLatin1String("Key Idea")) keyIdea = b;
    }
    QVERIFY(keyIdea);
    QTest::mouseClick(keyIdea, Qt::LeftButton);
    QCOMPARE(r->highlights().size(), 1);
    Highlight* h = r->highlights().first();
    QCOMPARE(decodePDFRects(h).size(), 2);
    // The highlight spans two lines, so the page carries two annotations for it.
    QCOMPARE(view->annotationCount(), 2);
    // Making the highlight uses up the selection.
    QVERIFY(!bridge->hasSelection());

    // Themes, looked at.
    for (PDFTheme t : {PDFTheme::sepia, PDFTheme::dark}) {
        viewer->themeAction(t)->trigger();
        QTRY_VERIFY(view->isRenderComplete());
        QVERIFY(ws->grab().save(PdfFixtures::screenshotDir() +
                                QStringLiteral("/pdfworkspace-%1.png").arg(rawValue(t))));
    }

    // Snip a region of the page through the overlay, in the dark theme: the image is the page on white.
    AppState::shared().startSnip();
    SnipOverlay* overlay = ws->findChild<SnipOverlay*>();
    QVERIFY(overlay);
    overlay->captureDelayMs = 0;
    // The overlay and the page view are different widgets, so a page point goes through the
    // viewport and global coordinates to reach the overlay.
    auto onOverlay = [&](QPointF pagePoint) {
        return overlay->mapFromGlobal(
            view->viewport()->mapToGlobal(view->viewportFromPage(0, pagePoint).toPoint()));
    };
    // The corners enclose 400 - 60 = 340 by 730 - 640 = 90 points, the numbers used for the
    // expected size below.
    const QPoint a = onOverlay(QPointF(60, 730)), b = onOverlay(QPointF(400, 640));
    QTest::mousePress(overlay, Qt::LeftButton, {}, a);
    QTest::mouseMove(overlay, (a + b) / 2);
    QTest::mouseMove(overlay, b);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, b);
    QTRY_COMPARE(r->snips().size(), 1);
    const QImage snip(snipsFolderURL() + QLatin1Char('/') + r->snips().first()->fileName());
    QVERIFY(!snip.isNull());
    // Twice the view's scale, held between 2 and 4. A view at 1.5 gives 3 and an image of about
    // 1020 x 270 pixels; a view at 0.8 would give 1.6 and is raised to 2.
    const double s = std::min(std::max(2 * view->scaleFactor(), 2.0), 4.0);
    QVERIFY2(std::abs(snip.width() - 340 * s) <= 2 && std::abs(snip.height() - 90 * s) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(snip.width()).arg(snip.height())));
    QCOMPARE(snip.pixelColor(3, 3), QColor(Qt::white));
    int ink = 0;
    for (int y = 0; y < snip.height(); ++y) {
        for (int x = 0; x < snip.width(); ++x)
            ink += qGray(snip.pixel(x, y)) < 60;
    }
    // Counts nearly black pixels, so a blank white image would not pass as a snip.
    QVERIFY(ink > 200);
    QCOMPARE(r->snips().first()->anchor(), std::optional<Anchor>(Anchor::page(0)));
    QVERIFY(r->notes().contains(QStringLiteral("![Snip](assets/")));
    QVERIFY(snip.save(PdfFixtures::screenshotDir() + QStringLiteral("/pdfworkspace-snip.png")));

    // Read on, then back to the Library: the position is kept.
    bridge->jump(Anchor::page(3));
    QTRY_COMPARE(c->pageIndex(), 3);
    // Back to the Library first, then the view is deleted. The checks after that read the stored
    // resource, not the view.
    AppState::shared().backToLibrary();
    delete ws;
    QCOMPARE(r->pdfPageIndex(), 3);
    // Index 3 of 0 to 4 is about three quarters of the way through.
    QVERIFY(r->progress() > 0.5);

    // Reopening restores the page, the theme and the highlight.
    ws = openWorkspace(r);
    viewer = viewerOf(ws);
    c = viewer->controller();
    QTRY_VERIFY(c->restored());
    QCOMPARE(c->pageIndex(), 3);
    // Dark was the last theme chosen before leaving.
    QCOMPARE(c->theme(), PDFTheme::dark);
    QCOMPARE(c->pdfView()->annotationCount(), 2);
    bridge = AppState::shared().bridge();
    bridge->jumpToHighlight(h);
    QTRY_COMPARE(c->pageIndex(), 0);
    // The bridge takes the marks off the page while the highlight still exists; only then does it
    // leave the store.
    bridge->removeHighlight(h);
    mainContext()->remove(h);
    QCOMPARE(c->pdfView()->annotationCount(), 0);
    delete ws;
}

void TestPDFWorkspace::pageHasTheKeysOnOpenAndOnReturn() {
    // The whole study window, from the Library: Space and Page Down scroll the page at once.
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeNumberedPdf(QStringLiteral("keys.pdf"), 6, 30),
                                         QStringLiteral("Keys"));
    QuillmereApp quillmere;
    StudyWindow* window = quillmere.window();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The first round opens the resource fresh, the second returns to it from the Library.
    for (int round = 0; round < 2; ++round) {
        AppState::shared().open(r);
        QTRY_VERIFY(window->root()->workspace());
        PDFViewer* viewer = viewerOf(window->root()->workspace());
        QVERIFY(viewer);
        // Restoring the position also scrolls, so it has to be over before the scroll value is
        // read.
        QTRY_VERIFY(viewer->controller()->pageCount() > 0 && viewer->controller()->restored());
        StudyPDFView* view = viewer->controller()->pdfView();
        // Nothing clicks the page, so it has to receive the focus on its own.
        QTRY_COMPARE(QApplication::focusWidget(), view);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_PageDown}) {
            const int before = view->verticalScrollBar()->value();
            // Sent to whichever widget has the focus, as real typing would be, and not straight to
            // the view.
            QTest::keyClick(QApplication::focusWidget(), key);
            QTRY_VERIFY(view->verticalScrollBar()->value() > before);
            QCOMPARE(AppState::shared().openResource(), r); // still reading, not back in the Library
        }
        AppState::shared().backToLibrary();
        // Without this wait the next round could pick up the old workspace.
        QTRY_VERIFY(!window->root()->workspace());
    }
}

QUILLMERE_TEST_MAIN(TestPDFWorkspace)
#include "tst_pdfworkspace.moc"
