// labels: gui
#include "app/AppState.h"
#include "app/Preferences.h"
#include "focus/FocusButton.h"
#include "focus/FocusEngine.h"
#include "focus/HoldToEndButton.h"
#include "focus/StartFocusPopover.h"
#include "focus/WhitelistRow.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// The focus button's forms, the start-focus popover and the hold-to-end control.
class TestFocusControls : public QObject {
    Q_OBJECT

    FakeActivationSource m_source;
    // Stays visible for most tests. refusedStartStillCloses hides it for a while, because Lock is
    // refused without a study window.
    QMainWindow m_window;

    // The default point matters to the "move" gesture below, which measures its distance from (10,
    // 5).
    static void press(QWidget* w, QPoint at = {10, 5}) { QTest::mousePress(w, Qt::LeftButton, {}, at); }
    static void release(QWidget* w, QPoint at = {10, 5}) { QTest::mouseRelease(w, Qt::LeftButton, {}, at); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The engine is shared by the whole process, so the fake source is installed here, before
        // any test starts a session. It is a member and therefore outlives every slot.
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
        // An empty function stands in for the engine's reclaiming of focus during these tests.
        FocusEngine::shared().reclaimFocusForTesting = [] {};
        m_window.resize(600, 400);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    // Qt Test calls this after every test function and every data row, even a failed one. It
    // resets the shared engine, store, preferences and app state, so a session or preset left by
    // one row cannot change the next.
    void cleanup() {
        // Slots that fail early or leave their session running, as the Lock rows of buttonForms
        // do, rely on this line to end it.
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        for (WhitelistPreset* p : mainContext()->fetch<WhitelistPreset>())
            mainContext()->remove(p);
        Preferences::shared().setLastPresetID(QString());
        AppState::shared().resetForTesting();
        // Objects passed to deleteLater() normally wait for the event loop. Sending the deferred
        // deletions here destroys them before the next row begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A running session alone decides the form, with or without a resource. The resource matters
    // only when idle: None without one, StartFocus with one.
    void buttonForms_data() {
        QTest::addColumn<bool>("withResource");
        QTest::addColumn<int>("mode"); // 0 idle, 1 soft, 2 lock
        // The form is kept as an int, so a mismatch is reported as two plain numbers.
        QTest::addColumn<int>("form");
        QTest::newRow("Library, idle") << false << 0 << int(FocusButton::Form::None);
        QTest::newRow("Library, soft") << false << 1 << int(FocusButton::Form::EndFocus);
        QTest::newRow("Library, lock") << false << 2 << int(FocusButton::Form::HoldToEnd);
        QTest::newRow("Workspace, idle") << true << 0 << int(FocusButton::Form::StartFocus);
        QTest::newRow("Workspace, soft") << true << 1 << int(FocusButton::Form::EndFocus);
        QTest::newRow("Workspace, lock") << true << 2 << int(FocusButton::Form::HoldToEnd);
    }
    void buttonForms() {
        QFETCH(bool, withResource);
        QFETCH(int, mode);
        auto* r = new Resource(QStringLiteral("R"), ResourceKind::pdf);
        mainContext()->insert(r);
        FocusButton button(withResource ? r : nullptr, m_window.centralWidget());
        // The session starts after the button was built, so the button has to follow the engine by
        // itself to show the right form.
        if (mode)
            FocusEngine::shared().start(QStringLiteral("g"), nullptr, nullptr,
                                        mode == 2 ? FocusMode::lock : FocusMode::softShield);
        QTEST(int(button.form()), "form");
        // The button is never shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() asks whether the child would appear if its parent did.
        QCOMPARE(button.endButton()->isVisibleTo(&button), button.form() == FocusButton::Form::EndFocus);
        if (button.form() == FocusButton::Form::EndFocus) {
            QCOMPARE(button.endButton()->text(), QStringLiteral("End Focus"));
            // One click ends a soft session at once, and the button must return to its idle form
            // without being rebuilt. The Lock rows skip this block, since their form needs a hold.
            button.endButton()->click();
            QVERIFY(!FocusEngine::shared().session());
            QCOMPARE(int(button.form()),
                     int(withResource ? FocusButton::Form::StartFocus : FocusButton::Form::None));
        }
        mainContext()->remove(r);
    }

    // Follows one popover from a stale selection through a click, a mode switch and a start. The
    // order matters: each part relies on the selection or mode that the part before it left.
    void startPopoverSelectsPresetAndStartsOnReturn() {
        auto* a = new WhitelistPreset(QStringLiteral("Same"),
                                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                       QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                       QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i")});
        // Two empty entries must count as no apps at all, which the caption and the icon count of
        // the third row confirm below.
        auto* b = new WhitelistPreset(QStringLiteral("Same"), {QString(), QString()});
        mainContext()->insert(a);
        // The names are equal, so the creation time, one second later, is what makes b the row
        // after a.
        b->setCreatedAt(a->createdAt().addSecs(1));
        mainContext()->insert(b);
        // A stale id selects "Quillmere only" and is left as it is.
        Preferences::shared().setLastPresetID(QStringLiteral("00000000-0000-0000-0000-000000000000"));
        StartFocusPopover popover(nullptr);
        QList<WhitelistRow*> rows = popover.rows();
        // One built-in row and the two presets.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->title(), QStringLiteral("Quillmere only"));
        QCOMPARE(rows[0]->caption(), QStringLiteral("Every other app is shielded"));
        QVERIFY(rows[0]->isSelected());
        QCOMPARE(rows[1]->iconCount(), 6); // 9 apps, 6 icons
        QCOMPARE(rows[2]->caption(), QStringLiteral("No apps yet"));
        QCOMPARE(rows[2]->iconCount(), 0);
        // The stale id yields no preset, which is also what the built-in row stands for.
        QVERIFY(!StartFocusPopover::selectedPreset());

        // Clicking a row selects it (by its upper-case id) and starts nothing; of two equal names only it.
        QTest::mouseClick(rows[2], Qt::LeftButton);
        // The names cannot tell the two presets apart, so the stored id is what proves that the
        // second one was chosen.
        QCOMPARE(Preferences::shared().lastPresetID(), b->id().toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(!FocusEngine::shared().session());
        // The rows are asked for again instead of using the list taken before the click, and the
        // check is retried so that a later update still counts.
        QTRY_VERIFY(popover.rows().size() == 3 && popover.rows()[2]->isSelected());
        QVERIFY(!popover.rows()[1]->isSelected());
        Preferences::shared().setLastPresetID(b->id().toString(QUuid::WithoutBraces)); // lower case: no match
        QVERIFY(!StartFocusPopover::selectedPreset());
        // Selects b again after the lower-case id matched nothing; the start further down expects
        // its name in the session.
        popover.select(b);

        // Lock hides the whitelist and renames the button; the popover stays 320 points wide.
        constexpr int width = 320;
        // A child of a hidden widget never reports itself visible, so the popover must be shown
        // before the Lock block is checked.
        popover.show();
        QCOMPARE(popover.width(), width);
        popover.setMode(FocusMode::lock);
        QVERIFY(popover.lockBlock()->isVisible());
        QCOMPARE(popover.startButton()->text(), QStringLiteral("Start Lock"));
        // The retry gives the layout time to settle after the whitelist is hidden. The same check
        // follows the switch back, when it returns.
        QTRY_COMPARE(popover.width(), width);
        popover.setMode(FocusMode::softShield);
        QCOMPARE(popover.startButton()->text(), QStringLiteral("Start Focus"));
        QTRY_COMPARE(popover.width(), width);

        // Return in the goal starts with the selection; the popover closes.
        AppState::shared().setShowFocusPopover(true);
        // The spaces around the goal are there to be trimmed: the session must hold "Chapter 4".
        QTest::keyClicks(popover.goalField(), QStringLiteral("  Chapter 4 "));
        QTest::keyClick(popover.goalField(), Qt::Key_Return);
        QVERIFY(FocusEngine::shared().session());
        QCOMPARE(FocusEngine::shared().session()->goal(), QStringLiteral("Chapter 4"));
        // Both presets are called "Same", so this shows that a preset was passed on, though not
        // which of the two.
        QCOMPARE(FocusEngine::shared().session()->presetName(), QStringLiteral("Same"));
        QVERIFY(!AppState::shared().showFocusPopover());
        FocusEngine::shared().end();
    }

    // With the main window hidden, the engine turns Lock down and no session appears. The popover
    // must still close and clear its flag in AppState, just as after a successful start.
    void refusedStartStillCloses() {
        m_window.hide();
        StartFocusPopover popover(nullptr);
        popover.show();
        AppState::shared().setShowFocusPopover(true);
        popover.setMode(FocusMode::lock);
        popover.startButton()->click(); // no study window: the engine refuses
        QVERIFY(!FocusEngine::shared().session());
        QVERIFY(!AppState::shared().showFocusPopover());
        QVERIFY(!popover.isVisible());
        // Later slots expect the window to be visible again.
        m_window.show();
    }

    // Each row names a gesture and how often the callback may run: once for a full hold and not at
    // all for the others.
    void onlyHoldingToTheEndCompletes_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("completions");
        QTest::newRow("held to the end") << "hold" << 1;
        QTest::newRow("released early") << "early" << 0;
        QTest::newRow("moved over 40 px") << "move" << 0;
        QTest::newRow("click") << "click" << 0;
        QTest::newRow("keys") << "keys" << 0;
    }
    void onlyHoldingToTheEndCompletes() {
        QFETCH(QString, gesture);
        int completions = 0;
        HoldToEndButton control([&] { ++completions; });
        // The shortened hold keeps the test quick, yet the waits of 400 and 500 ms below are
        // longer than 300, so an unwanted completion would have time to show up.
        control.setDurationsForTesting(300, 50);
        control.resize(control.sizeHint());
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        if (gesture == QLatin1String("hold")) {
            press(&control);
            // Seeing progress before the count proves that the callback comes from a hold under
            // way, not from the press itself.
            QTRY_VERIFY(control.progress() > 0.2); // the ring fills while held
            QTRY_COMPARE(completions, 1);
            QTest::qWait(400); // past the end, still held: waits for the absence of a second completion
            release(&control);
        } else if (gesture == QLatin1String("early")) {
            press(&control);
            // Waiting for some progress makes sure the hold has really begun; otherwise the early
            // release would prove nothing.
            QTRY_VERIFY(control.progress() > 0); // held for a while, then let go before the end
            release(&control);
            // Letting go must take the ring back to empty. The retry allows for a gradual return.
            QTRY_COMPARE(control.progress(), 0.0);
            QTest::qWait(300); // waits for the absence of a completion
        } else if (gesture == QLatin1String("move")) {
            press(&control);
            // From (10, 5) to (60, 5) is 50 px, past the 40 px limit. The mouse button is not
            // released, so only the movement can have cancelled the hold.
            QTest::mouseMove(&control, QPoint(60, 5));
            QTest::qWait(500); // waits for the absence of a completion
        } else if (gesture == QLatin1String("click")) {
            // Press and release follow each other at once, so a click must not start a hold that
            // goes on without the mouse.
            QTest::mouseClick(&control, Qt::LeftButton);
            QTest::qWait(500); // waits for the absence of a completion
        } else {
            // With the focus set, Space would trigger an ordinary Qt button; here neither key may
            // complete the hold.
            control.setFocus();
            QTest::keyClick(&control, Qt::Key_Space);
            QTest::keyClick(&control, Qt::Key_Return);
            QTest::qWait(500); // waits for the absence of a completion
        }
        QTEST(completions, "completions");
    }
};

QUILLMERE_TEST_MAIN(TestFocusControls)
#include "tst_focuscontrols.moc"
