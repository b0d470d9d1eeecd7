// labels: gui
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "focus/QuickCapture.h"
#include "focus/QuickCaptureView.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QtTest>

// The Quick Capture panel: what a line becomes, the queue indicator, and opening and closing.
class TestQuickCapture : public QObject {
    Q_OBJECT

    FakeActivationSource m_source;

    // This reads every capture in the store, whatever session it belongs to. Counts such as "one
    // item" in the tests hold only because cleanup() empties the store after each test function
    // and each data row.
    QList<CaptureItem*> captures() { return mainContext()->fetch<CaptureItem>(); }
    void clearCaptures() {
        for (CaptureItem* c : captures())
            mainContext()->remove(c);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The engine is a shared object and is handed the address of a member, so the fake source
        // lives through all the test functions. It has to be in place before a test starts a
        // session.
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
        FocusEngine::shared().reclaimFocusForTesting = [] {};
    }
    // The panel closes and the session ends before the captures are removed, so neither is still
    // live when its records go.
    void cleanup() {
        QuickCapture::shared().close();
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        clearCaptures();
        AppState::shared().resetForTesting();
        // Objects released with deleteLater() are normally destroyed only when control returns to
        // the event loop. Sending the DeferredDelete events here destroys them now, so that no old
        // panel reaches the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An empty kind means that nothing may be filed. The text column is not compared for those
    // rows.
    void returnFilesThoughtOrLookupAndCloses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("spaces around") << "  buy milk  "
                                       << "thought"
                                       << "buy milk";
        QTest::newRow("look-up") << "?what is entropy"
                                 << "lookup"
                                 << "what is entropy";
        // The text is trimmed again once the mark is taken off: "? what is entropy" leaves " what
        // is entropy", which is filed without its leading space.
        QTest::newRow("look-up, space after ?") << "? what is entropy"
                                                << "lookup"
                                                << "what is entropy";
        QTest::newRow("two question marks") << "??x"
                                            << "lookup"
                                            << "?x";
        // A question mark counts only as the first character after leading spaces, so "why?" stays
        // a thought and keeps its mark.
        QTest::newRow("question at the end") << "why?"
                                             << "thought"
                                             << "why?";
        QTest::newRow("spaces before ?") << "   ?later"
                                         << "lookup"
                                         << "later";
        QTest::newRow("? alone") << "?"
                                 << ""
                                 << "";
        QTest::newRow("blank") << "   \t "
                               << ""
                               << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void returnFilesThoughtOrLookupAndCloses() {
        QFETCH(QString, typed);
        QFETCH(QString, kind);
        QuickCapture::shared().show();
        // The view is a child of the panel and each show() makes a new panel, so it must be looked
        // up after show() and not used once Return has closed it.
        QuickCaptureView* view = QuickCapture::shared().panel->findChild<QuickCaptureView*>();
        QTest::keyClicks(view->field(), typed);
        QTest::keyClick(view->field(), Qt::Key_Return);
        QVERIFY(!QuickCapture::shared().panel); // closed whatever was typed
        const QList<CaptureItem*> items = captures();
        // Leaving here also keeps the checks below from indexing an empty list.
        if (kind.isEmpty()) {
            QVERIFY(items.isEmpty());
            return;
        }
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->kindRaw(), kind);
        QTEST(items[0]->text(), "text");
        QVERIFY(!items[0]->resource()); // made from the Library: no resource, no context
        QCOMPARE(items[0]->contextLabel(), QString());
    }

    // submit() is called without a panel, so this tests the link to the session alone. cleanup()
    // ends the session.
    void capturesRecordTheRunningSession() {
        FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr, FocusMode::softShield);
        QuickCapture::submit(QStringLiteral("idea"));
        QCOMPARE(captures().value(0)->session(), FocusEngine::shared().session());
    }

    void indicatorFollowsTheText() {
        // Both callbacks do nothing and the view is not shown; the key events go straight to its
        // field.
        QuickCaptureView view([](const QString&) {}, [] {});
        QCOMPARE(view.size(), QSize(620, 58));
        QCOMPARE(view.badgeText(), QStringLiteral("Parking Lot"));
        QCOMPARE(view.iconSymbol(), QStringLiteral("parkingsign.circle"));
        QCOMPARE(view.field()->placeholderText(),
                 QStringLiteral("Park a thought…   (start with ? to look it up later)"));
        // The leading space is deliberate: the badge has to skip it just as filing does.
        QTest::keyClicks(view.field(), QStringLiteral(" ?"));
        QCOMPARE(view.badgeText(), QStringLiteral("Lookup Later"));
        QCOMPARE(view.iconSymbol(), QStringLiteral("arrow.uturn.down.circle"));
        // Home puts the cursor in front, so X turns " ?" into "x ?". The mark is no longer the
        // first character and the badge must go back.
        QTest::keyClick(view.field(), Qt::Key_Home);
        QTest::keyClick(view.field(), Qt::Key_X);
        QCOMPARE(view.badgeText(), QStringLiteral("Parking Lot"));
    }

    void openingAndClosing() {
        QuickCapture& capture = QuickCapture::shared();
        capture.show();
        // A QPointer becomes null when its object is destroyed, which lets the test tell a
        // replaced panel from a deleted one.
        QPointer<FloatingPanel> first = capture.panel;
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(first->size(), QSize(620, 58));
        const QRect area = first->screen()->availableGeometry();
        QCOMPARE(first->y(), area.top() + 180);
        // The panel is centred in the screen's available area. With left 0 and width 1920, x is
        // (1920 - 620) / 2 = 650.
        QCOMPARE(first->x(), area.left() + (area.width() - 620) / 2);

        // A second show leaves one panel on screen.
        capture.show();
        // The shared pointer changes at once, while the old panel is destroyed later from the
        // event loop, hence the waiting check that follows.
        QVERIFY(capture.panel != first);
        QTRY_VERIFY(!first);
        // Typing then Escape drops the text.
        QuickCaptureView* view = capture.panel->findChild<QuickCaptureView*>();
        QTest::keyClicks(view->field(), QStringLiteral("lost"));
        QTest::keyClick(view->field(), Qt::Key_Escape);
        QVERIFY(!capture.panel);
        QVERIFY(captures().isEmpty());

        // The hot key toggles; a fresh panel starts empty.
        capture.toggle();
        QVERIFY(capture.panel);
        QCOMPARE(capture.panel->findChild<QuickCaptureView*>()->field()->text(), QString());
        capture.toggle();
        QVERIFY(!capture.panel);
        QVERIFY(captures().isEmpty());

        // Another window becoming active closes the panel.
        capture.show();
        QPointer<FloatingPanel> open = capture.panel;
        // The panel must be active first, because it closes on losing activation to the other
        // window.
        QVERIFY(QTest::qWaitForWindowActive(open));
        QMainWindow other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!capture.panel);
        QTRY_VERIFY(!open);
    }
};

QUILLMERE_TEST_MAIN(TestQuickCapture)
#include "tst_quickcapture.moc"
