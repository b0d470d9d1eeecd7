// labels: gui
#include "app/AppState.h"
#include "app/PanelTransition.h"
#include "app/Preferences.h"
#include "app/ViewerBridge.h"
#include "focus/FocusEngine.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/StudyPanel.h"
#include "support/TestEnvironment.h"
#include "workspace/SelectionBar.h"
#include "workspace/WorkspaceView.h"

#include <QDir>
#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Builds the resource with the pdf kind, then replaces that kind with the raw string, so a test
// can name it as stored text. Gives null if the context refuses the insert.
Resource* newResource(const QString& title, const QString& kindRaw, const QString& url = {}) {
    auto* r = new Resource(title, ResourceKind::pdf);
    r->setKindRaw(kindRaw);
    if (!url.isEmpty()) r->setUrlString(url);
    // Only a refused insert leaves the object with this function, which then frees it. After a
    // successful insert the tests use the pointer but never delete it.
    if (!mainContext()->insert(r)) {
        delete r;
        return nullptr;
    }
    return r;
}

// Takes the last element of the fetch, so it names the newest record only while fetch lists
// records in the order they were inserted. Null when there are none.
CaptureItem* newestCapture() {
    const auto all = mainContext()->fetch<CaptureItem>();
    return all.isEmpty() ? nullptr : all.last();
}

// Falls back to a default ToastMessage when no toast is up, so it can be used in a failure message
// without checking the optional first.
QString toastText() {
    return AppState::shared().toast().value_or(ToastMessage{}).text;
}

} // namespace

// A viewer with a compact form, as the video player has.
class CompactViewer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool compact MEMBER m_compact)
public:
    using QWidget::QWidget;

private:
    // Reached by name through the property system: the tests hold the viewer as a plain QWidget
    // and read property("compact").
    bool m_compact = false;
};

// Drives the bar through a real WorkspaceView with a stub viewer. Tests set the selection, snip
// state and highlight ability on the bridge, then read the effects from m_highlights, the main
// context and AppState. One host window serves the whole run, while each test builds its own
// workspace in it and cleanup() deletes it.
class TestSelectionBar : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_host;
    // A QPointer turns null when the widget is destroyed, so cleanup() never deletes a workspace
    // twice.
    QPointer<WorkspaceView> m_workspace;
    // Filled by the stub's addHighlight in the order of the calls, so tests can check order as
    // well as content.
    QList<HighlightCategory> m_highlights;
    // Read by the viewer factory while the workspace is being built. Set it before calling
    // workspace(); later changes have to go through the bridge.
    bool m_canHighlight = true;

    // A Workspace for the resource in a host window, at the given width.
    WorkspaceView* workspace(Resource* resource, int width) {
        AppState::shared().open(resource);
        m_workspace = new WorkspaceView(resource, m_host.get());
        m_workspace->setGeometry(0, 0, width, 700);
        // A child added to a host that is already shown stays hidden until show() is called, and
        // isVisible() would then be false for everything inside it.
        m_workspace->show();
        return m_workspace;
    }
    ViewerBridge* bridge() { return AppState::shared().bridge(); }
    SelectionBar* bar() { return m_workspace->selectionBar(); }
    // Matches the exact label and also finds hidden buttons, since findChildren ignores
    // visibility. That lets tests assert that a button exists but is not shown. Null if no label
    // matches.
    QPushButton* button(const QString& text) {
        for (auto* b : bar()->findChildren<QPushButton*>()) {
            if (b->text() == text) return b;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the program does
        PanelTransition::setDurationForTesting(0);              // the bar comes and goes at once
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // A plain viewer that fills the bridge the way the real viewers do, holding itself weakly.
        WorkspaceView::setViewerFactory([this](Resource*, ViewerBridge* bridge, bool, QWidget* parent) {
            auto* viewer = new CompactViewer(parent);
            // The closure below is stored on the bridge and may outlast the viewer. Once the
            // viewer is destroyed this pointer is null and a call records nothing.
            QPointer<QWidget> weak(viewer);
            bridge->addHighlight = [this, weak](HighlightCategory c) {
                if (weak) m_highlights.append(c);
            };
            // Pages count from zero here: page(2) is what lookupLater() later expects to read as
            // "p.3" in the context label.
            bridge->currentAnchor = [] { return std::optional<Anchor>(Anchor::page(2)); };
            bridge->setCanHighlight(m_canHighlight);
            return viewer;
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 760);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        m_host->activateWindow();
        // Keyboard focus and window shortcuts work only in the active window, so being exposed is
        // not enough for the focus and shortcut tests.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    }

    void cleanupTestCase() {
        // The factory lambda captures this, so it is replaced by an empty one before the test
        // object goes away.
        WorkspaceView::setViewerFactory({});
        // Widgets must be destroyed while the application object still exists, so the host is not
        // left to the destructor.
        m_host.reset();
    }

    void init() {
        m_highlights.clear();
        m_canHighlight = true;
        // Runs before each data row too. The compact tests write this preference, and a value left
        // behind would decide whether the panel starts open in the next row.
        Preferences::shared().settings().remove(QStringLiteral("studyPanelOpen"));
        AppState::shared().resetForTesting();
    }

    void cleanup() {
        // The view goes first, while the state it shows is still in place. Deleting a null pointer
        // does nothing, so a test that built no workspace is fine here.
        delete m_workspace;
        AppState::shared().resetForTesting();
    }

    // Bottom centre, 52 points above the viewer area's bottom, while there is a selection and no snip.
    void barShowsForNonBlankSelectionWhenNotSnipping() {
        workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        QVERIFY(!bar()->isVisible());
        bridge()->setSelectedText(QStringLiteral("word"));
        QVERIFY(bar()->isVisible());
        const QRect area = m_workspace->viewerArea()->rect();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With an area 600
        // high and the offset of 52, bottom() is 547 and both sides give 548.
        QCOMPARE(bar()->geometry().bottom() + 1, area.height() - WorkspaceView::selectionBarBottom);
        // Centres are whole numbers, so a bar and an area whose widths differ in parity can be one
        // pixel apart.
        QVERIFY(qAbs(bar()->geometry().center().x() - area.center().x()) <= 1);
        // U+2029 is the paragraph separator that Qt's text classes put in selected text in place
        // of a newline. It has to count as blank like the others.
        bridge()->setSelectedText(QStringLiteral("  \n\u2029 "));
        QVERIFY(!bar()->isVisible());
        bridge()->setSelectedText(QStringLiteral("word"));
        bridge()->setIsSnipping(true);
        QVERIFY(!bar()->isVisible());
        bridge()->setIsSnipping(false);
        // The selection outlives the snip: the bar returns without the text being set again.
        QVERIFY(bar()->isVisible());

        // Pictures for a person to look at; no check depends on them.
        bar()->grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/selection-bar.png"));
        m_workspace->grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/workspace-selection.png"));
    }

    void highlightButtonsFollowViewerAbility_data() {
        QTest::addColumn<bool>("canHighlight");
        QTest::newRow("can highlight") << true;
        QTest::newRow("cannot highlight") << false;
    }
    void highlightButtonsFollowViewerAbility() {
        QFETCH(bool, canHighlight);
        m_canHighlight = canHighlight;
        workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        bridge()->setSelectedText(QStringLiteral("  some words "));
        const QStringList categories{"Key Idea", "Review", "Example"};
        // Same order as categories, as the loop pairs them by index. The second tooltip says more
        // than its button, whose label is just "Review".
        const QStringList help{"Key Idea (Ctrl+Alt+1)", "Confusing / Review (Ctrl+Alt+2)",
                               "Example / Code (Ctrl+Alt+3)"};
        for (int i = 0; i < 3; ++i) {
            QPushButton* b = button(categories[i]);
            QVERIFY(b);
            QCOMPARE(b->isVisible(), canHighlight);
            QCOMPARE(b->toolTip(), help[i]);
        }
        QFrame* divider = nullptr;
        for (auto* f : bar()->findChildren<QFrame*>()) {
            // Labels are QFrames too, so the search finds more than the divider; the vertical line
            // shape picks it out.
            if (f->frameShape() == QFrame::VLine) divider = f;
        }
        QVERIFY(divider);
        QCOMPARE(divider->isVisible(), canHighlight);
        QVERIFY(button(QStringLiteral("Lookup Later"))->isVisible());
        QCOMPARE(button(QStringLiteral("Lookup Later"))->toolTip(),
                 QStringLiteral("Add to the Rabbit-Hole Queue instead of opening a tab (Ctrl+Alt+Shift+L)"));
        QVERIFY(button(QStringLiteral("Translate"))->isVisible());
        QCOMPARE(button(QStringLiteral("Translate"))->toolTip(),
                 QStringLiteral("Translate the selection on-device (Ctrl+Alt+Shift+T)"));

        // The viewer's ability follows the bridge while the bar is up.
        bridge()->setCanHighlight(!canHighlight);
        QCOMPARE(button(QStringLiteral("Review"))->isVisible(), !canHighlight);
        QCOMPARE(divider->isVisible(), !canHighlight);

        button(QStringLiteral("Translate"))->click();
        QVERIFY(AppState::shared().translation());
        // The selection was set with blanks at both ends, and the translation receives it trimmed.
        QCOMPARE(AppState::shared().translation()->text, QStringLiteral("some words"));
    }

    // A click on any of the bar's buttons, like one on a toolbar button, leaves the keyboard focus in the
    // viewer, so the viewer is never handed the focus again (which would move a web page to its first link).
    void clickingTheBarLeavesTheViewerFocused() {
        workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        QWidget* viewer = m_workspace->viewer();
        // A plain QWidget has the NoFocus policy, so the stub needs this to accept focus as a real
        // viewer would.
        viewer->setFocusPolicy(Qt::StrongFocus);
        viewer->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), viewer);
        bridge()->setSelectedText(QStringLiteral("selected words"));
        for (const char* text : {"Key Idea", "Review", "Example", "Lookup Later", "Translate"}) {
            QPushButton* b = button(QString::fromLatin1(text));
            // Checked on every pass, so this also proves that none of the earlier clicks took the
            // bar down.
            QVERIFY2(b && b->isVisible(), text);
            // A simulated mouse press goes through Qt's click-to-focus handling. Calling click()
            // would skip it and the test could not notice a button that takes the focus.
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY2(QApplication::focusWidget() == viewer, text);
            AppState::shared().clearTranslation();
        }
        // Lookup Later and Translate were clicked as well and must add nothing here. "Review"
        // stands for the confusing category.
        QCOMPARE(m_highlights, (QList{HighlightCategory::keyIdea, HighlightCategory::confusing,
                                      HighlightCategory::example}));
    }

    void shortcutsHighlightOnlyAShownSelection_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state"); // "shown", "snipping", "no selection", "cannot highlight"
        QTest::addColumn<int>("highlight"); // expected category, or -1 for none
        QTest::newRow("Ctrl+Alt+1") << int(Qt::Key_1) << "shown" << int(HighlightCategory::keyIdea);
        QTest::newRow("Ctrl+Alt+2") << int(Qt::Key_2) << "shown" << int(HighlightCategory::confusing);
        QTest::newRow("Ctrl+Alt+3") << int(Qt::Key_3) << "shown" << int(HighlightCategory::example);
        QTest::newRow("Ctrl+Alt+2 while snipping") << int(Qt::Key_2) << "snipping" << -1;
        QTest::newRow("Ctrl+Alt+2 without selection") << int(Qt::Key_2) << "no selection" << -1;
        QTest::newRow("Ctrl+Alt+2 when the viewer cannot highlight")
            << int(Qt::Key_2) << "cannot highlight" << -1;
    }
    void shortcutsHighlightOnlyAShownSelection() {
        QFETCH(int, key);
        QFETCH(QString, state);
        QFETCH(int, highlight);
        m_canHighlight = state != "cannot highlight";
        workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        if (state != "no selection") bridge()->setSelectedText(QStringLiteral("selected words"));
        // The selection is already set in this row, so only the snip can explain a missing
        // highlight.
        if (state == "snipping") bridge()->setIsSnipping(true);
        // Sent to the host window instead of the bar, so the shortcut has to work without the bar
        // having the focus.
        QTest::keyClick(m_host.get(), Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(m_highlights,
                 highlight < 0 ? QList<HighlightCategory>() : QList{HighlightCategory(highlight)});
    }

    void lookupShortcut() {
        workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        // Records from other tests may still be in the context, so the checks compare with this
        // count and not with fixed numbers.
        const int before = int(mainContext()->all(RecordType::CaptureItem).size());
        bridge()->setSelectedText(QStringLiteral("term"));
        bridge()->setIsSnipping(true);
        QTest::keyClick(m_host.get(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        // A selection is present but the snip hides the bar, so the shortcut must store nothing.
        QCOMPARE(int(mainContext()->all(RecordType::CaptureItem).size()), before);
        bridge()->setIsSnipping(false);
        QTest::keyClick(m_host.get(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(int(mainContext()->all(RecordType::CaptureItem).size()), before + 1);
        QCOMPARE(newestCapture()->text(), QStringLiteral("term"));
    }

    void lookupLater_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("stored"); // empty: nothing stored and no toast
        // "\r\n" has to become one space, not two.
        QTest::newRow("three line breaks of three kinds")
            << QStringLiteral("alpha\nbeta\r\ngamma\u2029delta") << QStringLiteral("alpha beta gamma delta");
        // 1000 characters of two UTF-16 units each, after leading blanks: the first 300 characters.
        QTest::newRow("1000 characters")
            << QStringLiteral("  \n") + QString(QStringLiteral("e\u0301")).repeated(1000)
            << QString(QStringLiteral("e\u0301")).repeated(300);
        // An empty expected text marks a row that must store nothing.
        QTest::newRow("whitespace only") << QStringLiteral(" \n\r\n\u2029\t ") << QString();
    }
    void lookupLater() {
        QFETCH(QString, selection);
        QFETCH(QString, stored);
        Resource* r = newResource(QStringLiteral("Paper"), QStringLiteral("pdf"));
        workspace(r, 1000);
        bridge()->setSelectedText(selection);
        const int before = int(mainContext()->all(RecordType::CaptureItem).size());
        // A blank selection hides the bar, so that row calls lookupLater() directly and checks
        // that the method itself turns blank text away.
        if (bar()->isVisible())
            button(QStringLiteral("Lookup Later"))->click();
        else
            bar()->lookupLater();
        if (stored.isEmpty()) {
            QCOMPARE(int(mainContext()->all(RecordType::CaptureItem).size()), before);
            QVERIFY2(!AppState::shared().toast(), qPrintable(toastText()));
            return;
        }
        QCOMPARE(int(mainContext()->all(RecordType::CaptureItem).size()), before + 1);
        CaptureItem* item = newestCapture();
        // In the long row, 300 characters are 600 UTF-16 units. A cut at 300 units would keep only
        // 150 characters, and a cut made before trimming the three leading blanks would keep 297.
        QCOMPARE(item->text(), stored);
        QCOMPARE(item->kindRaw(), QStringLiteral("lookup"));
        QCOMPARE(item->resource(), r);
        QCOMPARE(item->contextLabel(), QStringLiteral("Paper · p.3"));
        QCOMPARE(toastText(), QStringLiteral("Saved to Lookup Later"));
        QCOMPARE(AppState::shared().toast()->symbol, QStringLiteral("arrow.uturn.down.circle"));
    }

    // Below 760 the Workspace is compact: no subtitle, no Snip button, the panel closed and false stored,
    // even when the preference was true on opening.
    void narrowWorkspaceGoesCompactBelow760_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("759") << 759 << true;
        QTest::newRow("760") << 760 << false;
    }
    void narrowWorkspaceGoesCompactBelow760() {
        QFETCH(int, width);
        QFETCH(bool, compact);
        // Stored as open before the workspace is built, so in the 759 row only the width can have
        // closed the panel and written false.
        Preferences::shared().setStudyPanelOpen(true);
        WorkspaceView* ws = workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), width);
        QCOMPARE(ws->width(), width);
        QCOMPARE(ws->isCompact(), compact);
        QCOMPARE(ws->subtitle(), compact ? QString() : QStringLiteral("PDF · 0%"));
        QCOMPARE(ws->findChild<QToolButton*>(QStringLiteral("snipButton"))->isVisible(), !compact);
        QCOMPARE(Preferences::shared().studyPanelOpen(), !compact);
        QCOMPARE(ws->studyPanel()->isVisible(), !compact);
        QCOMPARE(ws->viewer()->property("compact").toBool(), compact);
        // Crosses the limit in the opposite direction: the 759 row grows to 1000 and the 760 row
        // shrinks to 700. The viewer must be told on a resize, not just on opening.
        ws->resize(compact ? 1000 : 700, 700);
        QCOMPARE(ws->viewer()->property("compact").toBool(), !compact);
    }

    void compactPersistence() {
        Preferences::shared().setStudyPanelOpen(true);
        WorkspaceView* ws = workspace(newResource(QStringLiteral("Paper"), QStringLiteral("pdf")), 1000);
        QVERIFY(ws->studyPanel()->isVisible());
        QCOMPARE(ws->studyPanel()->width(), WorkspaceView::panelIdealWidth);
        auto toggle = ws->findChild<QToolButton*>(QStringLiteral("studyPanelToggle"));
        QVERIFY(toggle);

        ws->resize(759, 700); // narrowing closes and stores false
        QVERIFY(!ws->studyPanel()->isVisible());
        QVERIFY(!Preferences::shared().studyPanelOpen());
        ws->resize(1000, 700); // widening leaves it closed
        QVERIFY(!ws->studyPanel()->isVisible());
        QVERIFY(!ws->isCompact());

        ws->resize(700, 700);
        toggle->click(); // opened while narrow: stays open until the next wide-to-narrow change
        QVERIFY(ws->studyPanel()->isVisible());
        // From 700 to 720 the limit is not crossed, so the panel the user opened must stay.
        ws->resize(720, 700);
        QVERIFY(ws->studyPanel()->isVisible());
        ws->resize(760, 700);
        QVERIFY(ws->studyPanel()->isVisible());
        QVERIFY(Preferences::shared().studyPanelOpen());
        // 760 still counts as wide, so losing a single pixel is a wide-to-narrow change and closes
        // the panel again.
        ws->resize(759, 700);
        QVERIFY(!ws->studyPanel()->isVisible());
        QVERIFY(!Preferences::shared().studyPanelOpen());
    }

    // During Lock the Library button is absent; the goal strip shows any goal that is not empty.
    void toolbarDuringFocus() {
        Resource* r = newResource(QStringLiteral("Paper"), QStringLiteral("pdf"));
        WorkspaceView* ws = workspace(r, 1000);
        auto* library = ws->findChild<QToolButton*>(QStringLiteral("libraryButton"));
        auto* goal = ws->findChild<QWidget*>(QStringLiteral("goalStrip"));
        QVERIFY(library && goal);
        QVERIFY(library->isVisible());
        QVERIFY(!goal->isVisible());
        FocusEngine& focus = FocusEngine::shared();
        focus.start(QStringLiteral("  Read  "), nullptr, r, FocusMode::lock);
        QTRY_VERIFY(!library->isVisible()); // the toolbar applies it on its next layout
        QVERIFY(goal->isVisible());
        // The engine is shared by the whole process, so each session started here is also ended
        // here.
        focus.end();
        QTRY_VERIFY(library->isVisible());
        QVERIFY(!goal->isVisible());
        // Covers both opposites at once: an empty goal keeps the strip hidden, and a mode other
        // than lock keeps the Library button.
        focus.start(QString(), nullptr, r, FocusMode::softShield);
        QVERIFY(library->isVisible());
        QVERIFY(!goal->isVisible());
        focus.end();
        AppState::shared().setWrapUpSession(nullptr);
    }
};

// The .moc include that follows is needed because the Q_OBJECT classes are defined in a .cpp file;
// without it their meta-object code would be missing at link time.
QUILLMERE_TEST_MAIN(TestSelectionBar)
#include "tst_selectionbar.moc"
