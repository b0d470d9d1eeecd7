// labels: gui
#include "support/PdfFixtures.h"

#include "app/AppState.h"
#include "app/ViewerBridge.h"
#include "focus/StudyPDFView.h"
#include "model/Models.h"
#include "viewers/PDFController.h"
#include "viewers/PDFViewer.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// Renders a highlighted page in each PDF theme and saves a picture of it, so the themes can be
// looked at side by side. The test imports a four-page PDF, connects a PDFViewer to a ViewerBridge
// of its own and selects two lines with the mouse; the bridge turns that selection into a
// highlight. The highlight has to exist before the theme loop, so that the pictures show it. No
// picture is compared: the loop checks that rendering finishes and that the file is written.
class TestPDFViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenshotEachTheme();
};

void TestPDFViewer::screenshotEachTheme() {
    QList<QStringList> pages;
    for (int p = 0; p < 4; ++p) {
        QStringList lines{QStringLiteral("Chapter %1").arg(p + 1)};
        for (int k = 0; k < 30; ++k)
            lines.append(QStringLiteral("Photosynthesis turns light into chemical energy, line %1.").arg(k + 1));
        pages.append(lines);
    }
    Resource* r = PdfFixtures::importPdf(PdfFixtures::writeTextPdf(QStringLiteral("themes.pdf"), pages));
    QVERIFY(r);
    // Declared before the viewer that gets its address, so it is destroyed after it.
    ViewerBridge bridge;
    PDFViewer viewer(r, &bridge);
    viewer.resize(900, 700);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    PDFController* c = viewer.controller();
    QVERIFY(c->isAttached());
    QVERIFY(!c->failed());
    StudyPDFView* view = c->pdfView();
    QTRY_VERIFY(view->isRenderComplete());
    // Select two lines with the mouse.
    const QPointF from = view->viewportFromPage(0, QPointF(72, 792 - 72 - 16 - 4));
    // As page space counts upward, the drag goes from y = 700 to 684, one line step of 16 points.
    const QPointF to = view->viewportFromPage(0, QPointF(300, 792 - 72 - 32 - 4));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(view->viewport(), ((from + to) / 2).toPoint());
    QTest::mouseMove(view->viewport(), to.toPoint());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to.toPoint());
    QVERIFY(!bridge.selectedText().isEmpty());
    bridge.addHighlight(HighlightCategory::keyIdea);
    QCOMPARE(r->highlights().size(), 1);
    for (PDFTheme t : allPDFThemes()) {
        c->setTheme(t);
        QTRY_VERIFY(view->isRenderComplete());
        QTest::qWait(50);
        const QString file = PdfFixtures::screenshotDir() + QStringLiteral("/pdfviewer-%1.png").arg(rawValue(t));
        QVERIFY(viewer.grab().save(file));
    }
}

QTEST_MAIN(TestPDFViewer)
#include "tst_pdfviewer.moc"
