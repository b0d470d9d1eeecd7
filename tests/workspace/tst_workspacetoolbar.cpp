// labels: web gui
// The Workspace's one toolbar with the viewer's items in it, shortcuts that act from anywhere in the
// Workspace, the floating panels' order and transitions, the long-title header and the accent tint, on
// real PDF and web viewers.
#include "support/LoopbackHttpServer.h"
#include "support/PdfFixtures.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "app/FloatingPanelEffect.h"
#include "app/Formatters.h"
#include "app/PanelTransition.h"
#include "app/Preferences.h"
#include "app/ViewerBridge.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/NotesEditor.h"
#include "notes/StudyPanel.h"
#include "platform/Translation.h"
#include "viewers/pdf/PDFViewer.h"
#include "viewers/pdf/StudyPDFView.h"
#include "viewers/web/WebViewer.h"
#include "workspace/ElidedLabel.h"
#include "workspace/GoalStrip.h"
#include "workspace/SelectionBar.h"
#include "workspace/SnipOverlay.h"
#include "workspace/TranslationCard.h"
#include "workspace/WorkspaceView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Holds every request; the test answers them.
class HeldTranslator : public Translator {
public:
    // One entry for each translate() call, oldest first. Calling an entry delivers the answer but
    // does not remove it, so tests take it out with takeFirst() and init() clears what is left.
    QList<std::function<void(TranslationOutcome)>> pending;
    void translate(const QString&, const QString&, QObject* context,
                   std::function<void(TranslationOutcome)> done) override {
        // If the object that asked is deleted before the test answers, the guard turns null and
        // the answer is dropped instead of running a callback into a dead object.
        QPointer<QObject> guard(context);
        pending.append([guard, done](TranslationOutcome o) {
            if (guard) done(o);
        });
    }
    QList<TranslationPair> pairs() override { return {}; }
};

QString shot(const QString& name) {
    return PdfFixtures::screenshotDir() + QLatin1Char('/') + name;
}

// The widget a click at the centre of w would reach.
bool reachable(QWidget* w) {
    // Only the centre is tested, so a widget covered merely at its edge still counts as reachable.
    const QPoint centre = w->mapToGlobal(w->rect().center());
    QWidget* hit = QApplication::widgetAt(centre);
    // A hit on a child counts as well, because some toolbar items are containers with the buttons
    // inside. Outside the application's windows widgetAt gives null, and the answer is false.
    return hit && (hit == w || w->isAncestorOf(hit));
}

// Screen coordinates let widgets with different parents be compared, such as a toolbar item and
// the viewer area.
QRect globalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// One host window stays shown for the whole run, and the tests place their Workspaces in it.
// init() and cleanup() put the shared state back around each test: transitions, the study panel
// preference, held translations, the Workspace and AppState.
class TestWorkspaceToolbar : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_host;
    // Turns null when a test deletes the Workspace itself, so that the delete in cleanup() then
    // does nothing.
    QPointer<WorkspaceView> m_workspace;
    HeldTranslator m_translator;
    LoopbackHttpServer m_server;

    // The host is resized with the Workspace so that it does not clip its child; reachable() would
    // miss buttons beyond the host's edge. The host owns the new Workspace, and cleanup() deletes
    // it.
    WorkspaceView* open(Resource* r, QSize size = QSize(1180, 760)) {
        AppState::shared().open(r);
        m_host->resize(size);
        m_workspace = new WorkspaceView(r, m_host.get());
        m_workspace->setGeometry(QRect(QPoint(0, 0), size));
        m_workspace->show();
        return m_workspace;
    }
    // Null when the open Workspace shows something other than a PDF. There must be a Workspace
    // open.
    PDFViewer* pdfViewer() { return qobject_cast<PDFViewer*>(m_workspace->viewer()); }
    Resource* pdfResource(const QString& title = QStringLiteral("Photosynthesis")) {
        return PdfFixtures::importPdf(PdfFixtures::writeNumberedPdf(QStringLiteral("ws.pdf"), 6, 30), title);
    }
    // A PDF Workspace whose document is on screen.
    WorkspaceView* openPDF(QSize size = QSize(1180, 760)) {
        open(pdfResource(), size);
        // Waits up to 5 seconds and then only warns: QVERIFY returns without a value and cannot be
        // used in a function that returns a pointer. The caller's own checks fail if the document
        // is missing.
        if (!QTest::qWaitFor([this] { return pdfViewer()->controller()->restored(); }, 5000))
            qWarning("the document did not come on screen");
        return m_workspace;
    }

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        mainContext()->setAutosaveEnabled(false);
        setTranslatorForTesting(&m_translator);
        // The factory applies to every Workspace created until cleanupTestCase() clears it. It
        // builds real viewers for PDF and web resources and none for other kinds, which
        // itemsGoWithTheWorkspace uses to get a Workspace without viewer items.
        WorkspaceView::setViewerFactory(
            [](Resource* r, ViewerBridge* bridge, bool compact, QWidget* parent) -> QWidget* {
                if (!r) return nullptr;
                if (r->kind() == ResourceKind::pdf) return makePDFViewer(r, bridge, compact, parent);
                if (r->kind() == ResourceKind::web) return new WebViewer(r, bridge, parent);
                return nullptr;
            });
        // The server has to be listening before a test asks it for the article's address.
        QVERIFY(m_server.listen());
        m_server.setPage(QStringLiteral("/article"),
                         "<html><head><title>Cells</title></head><body><article><h1>Cells</h1>"
                         "<p>Every living thing is made of cells, the smallest units of life that can "
                         "copy themselves. This paragraph is long enough for the reader to keep it, "
                         "and so is the next one, which says the same again in other words.</p>"
                         "<p>Cells come in two kinds: those with a nucleus and those without one, and "
                         "they divide to make more cells in a cycle that biologists study.</p>"
                         "</article></body></html>");
        m_host = std::make_unique<QWidget>();
        m_host->resize(1180, 760);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // A widget reports focus only in the active window, and the shortcut tests depend on
        // hasFocus().
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }

    void cleanupTestCase() {
        WorkspaceView::setViewerFactory({});
        // The translator is a member of this class, so the global pointer must not outlive it.
        setTranslatorForTesting(nullptr);
        m_host.reset();
    }

    void init() {
        // Zero puts panels in their final place at once. overlayOrderAndTransitions sets its own
        // durations, since it looks at the movement itself.
        PanelTransition::setDurationForTesting(0);
        // The preference is shared, and a test that opened the panel would otherwise change the
        // width of the viewer area in the next one.
        Preferences::shared().setStudyPanelOpen(false);
        m_translator.pending.clear();
    }

    void cleanup() {
        // The Workspace goes before AppState is reset, so no live widget is left showing the state
        // being cleared. Deleting null is harmless if the test has already done it.
        delete m_workspace;
        AppState::shared().resetForTesting();
        // A negative value lifts the override, so transitions take time again.
        PanelTransition::setDurationForTesting(-1);
    }

    // The PDF viewer's search field, contents button and reading menu sit in the Workspace's toolbar,
    // its own bar is gone, and no overlay covers them.
    void pdfItemsInTheToolbarUncovered() {
        WorkspaceView* ws = openPDF();
        PDFViewer* viewer = pdfViewer();
        // Comparing the lists checks the order as well as the items: contents, reading menu,
        // search.
        QCOMPARE(
            ws->viewerToolbarItems(),
            (QList<QWidget*>{viewer->outlineButton(), viewer->readingMenuButton(), viewer->searchField()}));
        for (QWidget* item : ws->viewerToolbarItems()) {
            // The items are created by the viewer but now live inside the Workspace's toolbar.
            QVERIFY(ws->toolbar()->isAncestorOf(item));
            QVERIFY(item->isVisible());
        }
        QVERIFY(!viewer->toolbar()->isVisible());
        QCOMPARE(viewer->searchField()->placeholderText(), QStringLiteral("Search in document"));

        // Every overlay up at once, in a viewer area so short that the card reaches its bottom.
        Preferences::shared().setStudyPanelOpen(true);
        ws->resize(1180, 420);
        AppState::shared().bridge()->setSelectedText(QStringLiteral("chlorophyll"));
        AppState::shared().translate(QStringLiteral("Chlorophyll absorbs red and blue light."));
        // takeFirst() removes the held request and the call answers it, so the card shows its
        // result.
        m_translator.pending.takeFirst()({QStringLiteral("La clorofila absorbe la luz roja y azul."), {}});
        QVERIFY(ws->selectionBar()->isVisible());
        QVERIFY(ws->translationCard()->isVisible());
        // Staying clear of the viewer area is what keeps the items uncovered, since the floating
        // panels are laid out inside that area.
        const QRect area = globalRect(ws->viewerArea());
        for (QWidget* item : ws->viewerToolbarItems()) {
            QVERIFY(!globalRect(item).intersects(area));
            QVERIFY2(reachable(item), qPrintable(item->metaObject()->className()));
        }
        // The wait is for the picture; the checks above do not need the rendered page.
        QTRY_VERIFY(viewer->controller()->pdfView()->isRenderComplete());
        QVERIFY(ws->grab().save(shot(QStringLiteral("workspace-toolbar-pdf.png"))));
        // The snip overlay covers the whole viewer area, so the toolbar items are tried again with
        // it up.
        AppState::shared().startSnip();
        QVERIFY(ws->snipOverlay());
        for (QWidget* item : ws->viewerToolbarItems())
            QVERIFY(reachable(item));
    }

    // The web viewer contributes the View picker and Reload; the Workspace's own buttons stay.
    void webItemsInTheToolbar() {
        auto* r = new Resource(QStringLiteral("127.0.0.1/article"), ResourceKind::web);
        // The page comes from the local server, so the test needs no network.
        r->setUrlString(m_server.url(QStringLiteral("/article")).toString());
        QVERIFY(mainContext()->insert(r));
        WorkspaceView* ws = open(r);
        auto* viewer = qobject_cast<WebViewer*>(ws->viewer());
        QVERIFY(viewer);
        // The first item is one container with both the reader and the original button in it, the
        // second is Reload alone.
        QCOMPARE(ws->viewerToolbarItems().size(), 2);
        QVERIFY(ws->viewerToolbarItems()[0]->isAncestorOf(viewer->readerButton()));
        QVERIFY(ws->viewerToolbarItems()[0]->isAncestorOf(viewer->originalButton()));
        QCOMPARE(ws->viewerToolbarItems()[1], static_cast<QWidget*>(viewer->reloadButton()));
        QVERIFY(!viewer->toolbar()->isVisible());
        QVERIFY(viewer->readerButton()->isChecked());
        // Loading a page through the web engine can take far longer than the default wait of 5
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->controller() && viewer->controller()->contentVisible(), 20000);
        // The resource starts out named after its address and takes the page's own title once it
        // has loaded.
        QTRY_COMPARE(r->title(), QStringLiteral("Cells"));
        QTest::qWait(200); // only for the picture
        QVERIFY(ws->grab().save(shot(QStringLiteral("workspace-toolbar-web.png"))));
        QTest::mouseClick(viewer->originalButton(), Qt::LeftButton);
        // The click has to reach the resource itself and not only change which button looks
        // pressed.
        QTRY_VERIFY(!r->readerMode());
        QVERIFY(viewer->originalButton()->isChecked());
        for (const char* name : {"libraryButton", "snipButton", "studyPanelToggle"})
            QVERIFY(ws->toolbar()->findChild<QToolButton*>(QLatin1String(name))->isVisible());

        // In the narrowest window every button keeps its place on the bar, the labelled ones as symbols.
        ws->resize(420, 700);
        QTRY_VERIFY(ws->isCompact());
        QTRY_COMPARE(viewer->readerButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QList<QWidget*> buttons = ws->viewerToolbarItems();
        // The snip button is left out of this list. longTitle also expects it on the bar only from
        // compactWidth upwards.
        for (const char* name : {"libraryButton", "studyPanelToggle"})
            buttons.append(ws->toolbar()->findChild<QToolButton*>(QLatin1String(name)));
        for (QWidget* b : buttons) { // the bar lays itself out again once the window has its size
            QTRY_VERIFY(b->isVisible());
            QTRY_VERIFY(reachable(b));
        }
        // QToolBar's own extension button, which Qt shows when items do not fit. If it is visible,
        // at least one item has dropped off the bar; if it does not exist, nothing has.
        auto* overflow = ws->toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QTRY_VERIFY(!overflow || !overflow->isVisible());
        QVERIFY(ws->grab().save(shot(QStringLiteral("workspace-toolbar-web-narrow.png"))));
        // Widening the window must bring the labels back, so the compact form is not a one-way
        // change.
        ws->resize(1180, 700);
        QTRY_COMPARE(viewer->readerButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    // A viewer without items of its own (a kind no viewer shows yet) leaves no empty slot, and the
    // items go when the Workspace goes.
    void itemsGoWithTheWorkspace() {
        auto* video = new Resource(QStringLiteral("A lecture"), ResourceKind::youtube);
        QVERIFY(mainContext()->insert(video));
        WorkspaceView* ws = open(video);
        // The factory returns no viewer for this kind, so there is nothing to contribute.
        QVERIFY(ws->viewerToolbarItems().isEmpty());
        // The holder for the viewer's items still exists but is hidden, which is why it is found
        // and then checked.
        QVERIFY(!ws->toolbar()->findChild<QWidget*>(QStringLiteral("viewerToolbarItems"))->isVisible());
        // This also sets m_workspace to null, and openPDF() then puts a second Workspace into the
        // same host.
        delete ws;
        openPDF();
        // The field sits in the Workspace's toolbar and not in the viewer, so this checks that it
        // does not survive in either place.
        QPointer<QWidget> search = pdfViewer()->searchField();
        delete m_workspace;
        QVERIFY(!search);
    }

    // Find and zoom act wherever focus is in the Workspace: in the viewer, in the notes editor, after a
    // click on the selection bar, in the search field itself.
    void shortcutsFromAnywhere_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("viewer") << "viewer";
        QTest::newRow("notes editor") << "notes";
        QTest::newRow("after a selection-bar click") << "selection bar";
        QTest::newRow("search field") << "search";
    }
    void shortcutsFromAnywhere() {
        QFETCH(QString, focus);
        Preferences::shared().setStudyPanelOpen(true);
        WorkspaceView* ws = openPDF();
        StudyPDFView* view = pdfViewer()->controller()->pdfView();
        NotesEditor* notes = ws->studyPanel()->editor();
        QVERIFY(notes && notes->isVisible());
        // Compared again at the end: a key that went to the editor instead of acting as a shortcut
        // would show up as changed text.
        const QString notesBefore = notes->toPlainText();
        QWidget* target = nullptr;
        if (focus == "viewer") {
            target = view;
        } else if (focus == "notes") {
            target = notes;
        } else if (focus == "search") {
            target = pdfViewer()->searchField();
        } else {
            // The bar's buttons take no focus: the click leaves it in the viewer.
            view->setFocus();
            QTRY_VERIFY(view->hasFocus());
            // A selected text brings up the selection bar, and with transitions at zero its button
            // can be clicked at once.
            AppState::shared().bridge()->setSelectedText(QStringLiteral("light"));
            QPushButton* lookup = ws->selectionBar()->findChild<QPushButton*>(QStringLiteral("lookupLater"));
            QTest::mouseClick(lookup, Qt::LeftButton);
            // Read after the click, so the comparison fails if the button took the focus.
            target = QApplication::focusWidget();
            QCOMPARE(target, view);
        }
        target->setFocus();
        QTRY_VERIFY(target->hasFocus() || focus == "selection bar");
        // Focus may end up in another widget than the one asked for, such as a focus proxy. The
        // keys go to the widget that really has it.
        target = QApplication::focusWidget();
        QVERIFY(ws->isAncestorOf(target));

        // All later factors are measured from this starting scale. Two steps in give fit times the
        // step squared, and one step out brings it back to fit times the step; the small tolerance
        // absorbs floating-point rounding.
        const double fit = view->scaleFactor();
        QTest::keyClick(target, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(std::abs(view->scaleFactor() - fit * StudyPDFView::kZoomStep) < 1e-9);
        // On many keyboards plus is Shift and the equals key, so Ctrl with the unshifted key has
        // to zoom in as well.
        QTest::keyClick(target, Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY(std::abs(view->scaleFactor() - fit * StudyPDFView::kZoomStep * StudyPDFView::kZoomStep) <
                1e-9);
        QTest::keyClick(target, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(std::abs(view->scaleFactor() - fit * StudyPDFView::kZoomStep) < 1e-9);
        // Returns to automatic fitting, which is more than going back to the old factor: the scale
        // follows the view's size again.
        QTest::keyClick(target, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(view->autoScales());

        QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
        QLineEdit* search = pdfViewer()->searchField();
        QVERIFY(search->hasFocus());
        // The letters are typed into whichever widget has the focus, not sent straight to the
        // search field, so they land there only if Ctrl+F moved the focus.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("page"));
        QCOMPARE(search->text(), QStringLiteral("page"));
        QCOMPARE(notes->toPlainText(), notesBefore); // nothing typed into the notes
    }

    // Outside the Workspace the keys do nothing to it.
    void shortcutsStayInTheWorkspace() {
        WorkspaceView* ws = openPDF();
        // A sibling of the Workspace in the same window. This shows that the shortcuts are bound
        // to the Workspace and not to the window.
        auto* outside = new QLineEdit(m_host.get());
        outside->setGeometry(0, 700, 200, 30);
        // Ends the Workspace above y 700, where the line edit begins, so the two do not overlap.
        ws->resize(1180, 690);
        outside->show();
        outside->setFocus();
        QTRY_VERIFY(outside->hasFocus());
        QTest::keyClick(outside, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(outside->hasFocus());
        // Its parent is the host, which stays for the whole run, so it would otherwise remain in
        // the window for later tests.
        delete outside;
    }

    // A title of 9,992 characters: title and subtitle are elided in the middle, and every button of the
    // toolbar stays on it, down to the narrowest window.
    void longTitle_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1180") << 1180;
        QTest::newRow("760") << 760;
        QTest::newRow("420") << 420;
    }
    void longTitle() {
        QFETCH(int, width);
        QString title;
        // Each piece carries the length so far, which makes the pieces differ. The loop
        // overshoots, the text is cut to exactly 9992 characters, and the last four are replaced
        // with a marker that shows whether the end of the title survives.
        while (title.size() < 9992)
            title += QStringLiteral("Chapter %1 of an endless manual; ").arg(title.size());
        title.truncate(9992);
        title.replace(title.size() - 4, 4, QStringLiteral("TAIL"));
        Resource* r = pdfResource(title);
        open(r, QSize(width, 700));
        QTRY_VERIFY(pdfViewer()->controller()->restored());
        QToolBar* bar = m_workspace->toolbar();
        QTRY_VERIFY(bar->isVisible());
        ElidedLabel* shownTitle = m_workspace->titleLabel();
        QTRY_COMPARE(shownTitle->text(), title);
        QTRY_VERIFY(shownTitle->isElided());
        const QString shown = shownTitle->shownText();
        // Only two characters are asked for at each end, because the narrowest window leaves
        // little room beside the buttons.
        QVERIFY2(shown.startsWith(QStringLiteral("Ch")) && shown.endsWith(QStringLiteral("IL")) &&
                     shown.contains(QStringLiteral("…")),
                 qPrintable(shown));
        QVERIFY(shownTitle->width() > 0);
        QList<QWidget*> buttons = m_workspace->viewerToolbarItems();
        for (const char* name : {"libraryButton", "studyPanelToggle"})
            buttons.append(bar->findChild<QToolButton*>(QLatin1String(name)));
        // Below this width the snip button is not expected on the bar.
        if (width >= WorkspaceView::compactWidth)
            buttons.append(bar->findChild<QToolButton*>(QStringLiteral("snipButton")));
        // Saved before the checks on the buttons, so there is a picture to look at if one of them
        // fails. The save at the end replaces it.
        QVERIFY(m_workspace->grab().save(shot(QStringLiteral("workspace-long-title-%1.png").arg(width))));
        for (QWidget* b : buttons) {
            QVERIFY2(b->isVisible(), qPrintable(b->objectName() + b->toolTip()));
            // The whole button has to lie within the bar. reachable() alone would accept one that
            // is half cut off at the edge.
            QVERIFY(bar->rect().contains(QRect(b->mapTo(bar, QPoint(0, 0)), b->size())));
            QVERIFY2(reachable(b), b->metaObject()->className());
        }
        auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(!overflow || !overflow->isVisible());
        if (width >= WorkspaceView::compactWidth) {
            QVERIFY(m_workspace->subtitleLabel()->isVisible());
            // A freshly imported PDF has no progress yet. In compact width there is no subtitle,
            // so it is checked only above that.
            QCOMPARE(m_workspace->subtitleLabel()->text(), QStringLiteral("PDF · 0%"));
        }
        QVERIFY(m_workspace->grab().save(shot(QStringLiteral("workspace-long-title-%1.png").arg(width))));
    }

    // The card lies above the snip overlay; the selection bar slides in from the bottom edge with a fade,
    // the card from the top edge, and both cast their shadow.
    void overlayOrderAndTransitions() {
        WorkspaceView* ws = openPDF();
        QWidget* area = ws->viewerArea();
        ViewerBridge* bridge = AppState::shared().bridge();

        // A slow entrance, so that its middle can be looked at whatever the machine's load.
        PanelTransition::setDurationForTesting(3000);
        bridge->setSelectedText(QStringLiteral("chlorophyll"));
        // Set back straight after the bar has started, so that only this entrance is slow and
        // later ones run at their usual speed.
        PanelTransition::setDurationForTesting(-1);
        SelectionBar* bar = ws->selectionBar();
        auto* barEffect = qobject_cast<FloatingPanelEffect*>(bar->graphicsEffect());
        QVERIFY(barEffect);
        QCOMPARE(barEffect->shadow().radius, 10.0);
        // bottom() is the last row inside a rectangle, so the edge is one further: a bar at y 500
        // with a height of 40 has bottom() 539 and its edge at 540. That is why 1 is added in the
        // comparisons.
        const int finalBottom = area->height() - WorkspaceView::selectionBarBottom;
        QVERIFY(bar->isVisible());
        QVERIFY(bar->geometry().bottom() + 1 > finalBottom); // still below its place
        // The fade starts at zero. Once it has moved, the bar must be partly transparent and still
        // below its place at the same moment, so the slide and the fade run together.
        QTRY_VERIFY(barEffect->opacity() > 0);
        QVERIFY(barEffect->opacity() > 0 && barEffect->opacity() < 1);
        QVERIFY(bar->geometry().bottom() + 1 > finalBottom);
        QVERIFY(area->grab().save(shot(QStringLiteral("workspace-bar-entering.png"))));
        // The entrance alone takes 3 seconds, so the default wait of 5 would leave little room on
        // a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(bar->geometry().bottom() + 1 == finalBottom && barEffect->opacity() == 1.0,
                                 10000);
        // Its shadow shows below it, on the page.
        QTRY_VERIFY(pdfViewer()->controller()->pdfView()->isRenderComplete());
        const QImage withBar = area->grab().toImage();
        // Samples four rows below the bar. An unshaded white page has a lightness of 255, so a
        // value under 250 means that the shadow darkens it.
        const QColor below = withBar.pixelColor(bar->geometry().center().x(), bar->geometry().bottom() + 4);
        QVERIFY2(below.lightness() < 250, qPrintable(below.name()));

        AppState::shared().translate(QStringLiteral("Chlorophyll"));
        TranslationCard* card = ws->translationCard();
        QVERIFY(card->geometry().top() < WorkspaceView::translationCardMargin); // coming down
        QTRY_COMPARE(card->geometry().top(), WorkspaceView::translationCardMargin);

        // The bar on its way out still shows, but its shortcuts no longer act.
        QList<HighlightCategory> added;
        // Records the categories instead of marking the document, so an unwanted shortcut shows up
        // in the list.
        bridge->addHighlight = [&added](HighlightCategory c) { added.append(c); };
        // Clearing the selection starts the bar's exit. It is still visible when the key is sent,
        // and that is the moment under test.
        bridge->setSelectedText(QString());
        QVERIFY(bar->isVisible());
        QTest::keyClick(area, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(added.isEmpty());
        QTRY_VERIFY(!bar->isVisible());

        // Snipping: the overlay dims the viewer, the card stays above it and takes its clicks.
        AppState::shared().startSnip();
        QWidget* overlay = ws->snipOverlay();
        QVERIFY(overlay);
        const QObjectList order = area->children();
        // Qt stacks sibling widgets in the order of the parent's child list, later ones on top. A
        // higher index therefore means that the card lies above the overlay.
        QVERIFY(order.indexOf(card) > order.indexOf(overlay));
        QVERIFY(reachable(card->closeButton()));
        QTest::qWait(50); // only for the picture
        QVERIFY(ws->grab().save(shot(QStringLiteral("workspace-card-over-snip.png"))));
        QTest::mouseClick(card->closeButton(), Qt::LeftButton);
        QVERIFY(!AppState::shared().translation());
        QVERIFY(bridge->isSnipping()); // the click went to the card, not the overlay
        QPointer<TranslationCard> leaving(card);
        // Closing clears the translation at once, but the card itself is deleted only later.
        QTRY_VERIFY(!leaving);
    }

    // A long goal ends with "…"; its symbol is drawn in the accent colour.
    void goalStrip() {
        Resource* r = pdfResource();
        // Eight repeats make the goal far wider than the strip, and the space at the end gives the
        // engine something to trim.
        QString goal =
            QStringLiteral("Understand how the light reactions feed the Calvin cycle, ").repeated(8);
        WorkspaceView* ws = open(r, QSize(900, 700));
        FocusEngine::shared().start(goal, nullptr, r, FocusMode::softShield);
        auto* strip = ws->findChild<GoalStrip*>();
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->goal(), goal.trimmed()); // the engine stores the goal trimmed
        QVERIFY(strip->goalLabel()->isElided());
        QVERIFY(strip->goalLabel()->shownText().endsWith(QStringLiteral("…")));
        QVERIFY(strip->goalLabel()->width() <= strip->width());
        const QImage symbol = strip->findChild<QLabel*>(QStringLiteral("goalSymbol"))->pixmap().toImage();
        int accentPixels = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = symbol.pixelColor(x, y);
                // Pixels at the symbol's soft edges are skipped, since their colour is less exact
                // at low opacity. The others may differ by 2 per channel for rounding.
                if (c.alpha() < 200) continue;
                const QColor a = accentColor();
                QVERIFY(qAbs(c.red() - a.red()) <= 2 && qAbs(c.green() - a.green()) <= 2 &&
                        qAbs(c.blue() - a.blue()) <= 2);
                ++accentPixels;
            }
        // Without this the loop would pass on an empty or fully transparent symbol, because it
        // would have compared nothing.
        QVERIFY(accentPixels > 10);
        QVERIFY(strip->grab().save(shot(QStringLiteral("goal-strip-long.png"))));
        // The engine is shared, so the session has to end here. Any wrap-up that AppState holds is
        // cleared too, so that it does not carry over into the next test.
        FocusEngine::shared().end();
        AppState::shared().setWrapUpSession(nullptr);
    }

    // What the accent colour tints: selections and default buttons.
    void accentTint() {
        QWidget root;
        applyAccentTint(&root);
        QCOMPARE(root.palette().color(QPalette::Active, QPalette::Highlight), accentColor());
        // The inactive group is checked separately, so that a selection keeps its colour when the
        // window loses focus.
        QCOMPARE(root.palette().color(QPalette::Inactive, QPalette::Highlight), accentColor());
        QCOMPARE(root.palette().color(QPalette::Link), accentColor());
        // The child sets no palette of its own and takes the colour from its parent, so tinting
        // the root is enough.
        auto* child = new QLineEdit(&root);
        QCOMPARE(child->palette().color(QPalette::Highlight), accentColor());
    }

    // The header's subtitle: the kind word (the host for web pages) and the progress; none when compact.
    void subtitleShowsKindOrHostAndProgress_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        // Progress is a fraction from 0 to 1 and is shown as a whole percentage: 0.42 becomes 42%.
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("pdf at 0") << "pdf"
                                  << "" << 0.0 << "PDF · 0%";
        QTest::newRow("video") << "youtube"
                               << "https://www.youtube.com/watch?v=abc" << 0.42 << "YouTube · 42%";
        QTest::newRow("leading www. dropped") << "web"
                                              << "https://www.example.com/a" << 0.5 << "example.com · 50%";
        // QUrl turns host names into lower case, so the prefix is recognised however it was typed,
        // and the shown host is lower case too.
        QTest::newRow("upper-case WWW.") << "web"
                                         << "https://WWW.Example.com/" << 0.0 << "example.com · 0%";
        QTest::newRow("inner www. kept")
            << "web"
            << "https://docs.www.example.com/x" << 0.0 << "docs.www.example.com · 0%";
        // Only the whole label with its dot counts as the prefix; a name that merely begins with
        // the same letters stays.
        QTest::newRow("www.-only prefix of a label kept")
            << "web"
            << "https://wwwx.example.com/" << 0.0 << "wwwx.example.com · 0%";
        QTest::newRow("host percent-encoded") << "web"
                                              << "https://www.bücher.de/" << 1.0 << "xn--bcher-kva.de · 100%";
        QTest::newRow("no URL") << "web"
                                << "" << 0.0 << "Web · 0%";
        // Without a host there is nothing to name the page by, so the kind word is used, as for a
        // missing URL.
        QTest::newRow("URL without host") << "web"
                                          << "file:///tmp/page.html" << 0.0 << "Web · 0%";
        QTest::newRow("unknown kind: web rule") << ""
                                                << "https://www.example.org/" << 0.0 << "example.org · 0%";
    }
    void subtitleShowsKindOrHostAndProgress() {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(double, progress);
        QFETCH(QString, subtitle);
        auto* r = new Resource(QStringLiteral("Thing"), ResourceKind::pdf);
        // Writes the stored text directly, so a row can give a kind that the enum has no value
        // for, such as the empty one.
        r->setKindRaw(kind);
        // The rows without a URL leave the field unset, which is not the same as storing an empty
        // text.
        if (!url.isEmpty()) r->setUrlString(url);
        QVERIFY(mainContext()->insert(r));
        r->setProgress(progress);
        QCOMPARE(WorkspaceView::subtitleFor(r, false), subtitle);
        // The compact form gives an empty subtitle whatever the kind, the URL or the progress.
        QCOMPARE(WorkspaceView::subtitleFor(r, true), QString());
    }
};

QUILLMERE_TEST_MAIN_ON_OWN_DISPLAY(TestWorkspaceToolbar)
#include "tst_workspacetoolbar.moc"
