// labels: gui
#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/ViewerBridge.h"
#include "focus/FocusButton.h"
#include "focus/FocusEngine.h"
#include "focus/StartFocusPopover.h"
#include "focus/StatTile.h"
#include "focus/WrapUpSheet.h"
#include "library/AddResources.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/CaptureRow.h"
#include "platform/ActivationSource.h"
#include "platform/AppIdentity.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyWindow.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"
#include "workspace/WorkspaceView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

// The root view's wrap-up sheet: shown over the study window once it is on screen, one at a time, and
// dismissing it ends the wrap-up.
class TestRootView : public QObject {
    Q_OBJECT

    FakeActivationSource m_source;

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the program does
        // A fixed default locale keeps text formatted through QLocale(), such as the month name in
        // the takeaway's date, the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The engine is shared and outlives a single test function, so the fake source is a member
        // of the test object rather than a local. Tests feed it window activations by hand instead
        // of switching real windows.
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
    }
    // QtTest runs this before each test function, so a wrap-up session or open resource left in
    // the shared state by one test does not reach the next.
    void init() { AppState::shared().resetForTesting(); }

    // Launch recovery asks for the wrap-up before the study window is on screen: the sheet waits for
    // the window, then sits on it as a window-modal sheet. Another session to wrap up replaces it, and
    // dismissing the sheet ends the wrap-up.
    void wrapUpAfterLaunchRecovery() {
        const QDateTime now = Clock::now();
        auto* r = new Resource(QStringLiteral("Recovered Reading"), ResourceKind::pdf);
        mainContext()->insert(r);
        auto* left = new FocusSession(QStringLiteral("Left running"), QString(), r);
        mainContext()->insert(left);
        left->setResource(r);
        // The session started 60 minutes ago, was last active 50 minutes ago and has no end set.
        // The wrap-up must count 3600 - 3000 = 600 seconds, shown as "10m"; counting up to now
        // would give an hour.
        left->setStartedAt(now.addSecs(-3600));
        left->setLastActiveAt(now.addSecs(-3000));

        // The application is built only after the records are in the context, because its
        // construction is what finds the session left running: the wrap-up session is already set
        // at the first check below.
        QuillmereApp quillmere;
        StudyWindow* window = quillmere.window();
        RootView* root = window->root();
        QCOMPARE(AppState::shared().wrapUpSession(), left);
        QVERIFY(!root->wrapUpSheet()); // the window is not on screen yet
        QTRY_VERIFY(root->wrapUpSheet() && root->wrapUpSheet()->isVisible());
        WrapUpSheet* sheet = root->wrapUpSheet();
        QVERIFY(window->windowHandle()->isExposed());
        QCOMPARE(sheet->parentWidget(), window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->session(), left);
        QCOMPARE(sheet->tiles()[0]->value(), QStringLiteral("10m")); // up to the last heartbeat
        // The window moving and changing size under the sheet (as when it comes back from Lock's full
        // screen) takes the sheet along.
        window->setGeometry(QRect(QPoint(60, 50), QSize(1100, 760)));
        // The distances across and down are added: 2 pixels each way passes, 3 across and 2 down
        // does not. The small allowance covers rounding of the centres.
        auto centred = [&] {
            const QPoint gap = sheet->frameGeometry().center() - window->frameGeometry().center();
            return gap.manhattanLength() <= 4;
        };
        QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("sheet %1,%2 window %3,%4")
                                               .arg(sheet->frameGeometry().center().x())
                                               .arg(sheet->frameGeometry().center().y())
                                               .arg(window->frameGeometry().center().x())
                                               .arg(window->frameGeometry().center().y())));

        // Unlike the first session, this one has an end, 120 seconds after its start. It reaches
        // the sheet by being set as the wrap-up session, not through launch recovery.
        auto* later = new FocusSession(QStringLiteral("Another"), QString(), r);
        mainContext()->insert(later);
        later->setResource(r);
        later->setEndedAt(later->startedAt().addSecs(120));
        AppState::shared().setWrapUpSession(later);
        // Comparing the session matters here: a non-null sheet could still be the old one.
        QTRY_VERIFY(root->wrapUpSheet() && root->wrapUpSheet()->session() == later);
        QTRY_VERIFY(root->wrapUpSheet()->isVisible());
        // Dismissing a sheet clears the wrap-up session. A sheet closed because it was replaced
        // must not do so, or the new request would be lost.
        QCOMPARE(AppState::shared().wrapUpSession(), later); // the closed sheet left it alone

        // The QPointer turns null when the sheet is destroyed, so the wait below is for its
        // deletion and not merely for it to be hidden.
        QPointer<WrapUpSheet> shown = root->wrapUpSheet();
        QTest::keyClick(shown, Qt::Key_Escape);
        QTRY_VERIFY(!shown);
        QVERIFY(!AppState::shared().wrapUpSession());
        QVERIFY(!root->wrapUpSheet());
        // The context is shared by the tests, so the resource is taken out before the next one
        // fetches its own.
        mainContext()->remove(r);
    }

    // A soft session started from the popover on a real manual, with thoughts and look-ups parked while
    // it runs, ends in the wrap-up over the study window; its takeaway goes to the top of the notes.
    void focusSessionEndsInWrapUp() {
        AppState& app = AppState::shared();
        QuillmereApp quillmere;
        StudyWindow* window = quillmere.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(addToLibrary({QUrl::fromLocalFile(PdfFixtures::manualPdf())}), 1);
        QTRY_COMPARE(mainContext()->fetch<Resource>().size(), 1);
        Resource* resource = nullptr;
        for (Resource* r : mainContext()->fetch<Resource>())
            if (r->title() == QStringLiteral("libtasn1")) resource = r;
        QVERIFY(resource);
        resource->setNotes(QStringLiteral("# DER\n\nEvery length is definite. [p.2] "));
        app.open(resource);
        WorkspaceView* workspace = window->root()->workspace();
        QVERIFY(workspace);
        QTRY_VERIFY(workspace->isVisible());
        auto* button = workspace->findChild<FocusButton*>();
        QVERIFY(button);
        QCOMPARE(button->form(), FocusButton::Form::StartFocus);
        button->startButton()->click();
        QTRY_VERIFY(button->popover() && button->popover()->isVisible());
        StartFocusPopover* popover = button->popover();
        QTest::keyClicks(popover->goalField(), QStringLiteral("Read the DER encoding rules"));
        QVERIFY(popover->grab().save(QuillmereTest::screenshotDir() +
                                     QStringLiteral("/start-focus-popover.png")));
        popover->setMode(FocusMode::lock);
        QTest::qWait(100); // only for the picture
        QVERIFY(popover->grab().save(QuillmereTest::screenshotDir() +
                                     QStringLiteral("/start-focus-popover-lock.png")));
        popover->setMode(FocusMode::softShield);
        popover->startButton()->click();
        FocusSession* session = FocusEngine::shared().session();
        QVERIFY(session);
        QTRY_VERIFY(!button->popover());

        QVERIFY(app.capture(QStringLiteral("Why does DER forbid indefinite lengths?"), CaptureKind::thought));
        // Reading on: the viewer moves to page 7 before the next captures; two other apps are shielded.
        QVERIFY(app.bridge()->jump && app.bridge()->currentAnchor);
        // (The viewer first restores the stored position; a jump before that is undone.)
        QTRY_VERIFY((app.bridge()->jump(Anchor::page(6)), app.bridge()->currentAnchor() == Anchor::page(6)));
        QTRY_VERIFY(resource->progress() > 0);
        for (const char* other : {"Firefox", "Thunderbird"}) {
            AppIdentity a;
            a.window = 0x400001;
            a.wmClass = QString::fromLatin1(other);
            a.wmInstance = a.wmClass.toLower();
            a.pid = 4242;
            a.windowType = AppIdentity::WindowType::Normal;
            m_source.activate(a);
        }
        const QDateTime later = Clock::now().addSecs(25 * 60 + 12);
        Clock::setNowForTesting([later] { return later; });
        auto restoreClock = qScopeGuard([] { Clock::setNowForTesting({}); });
        QVERIFY(app.capture(QStringLiteral("https://www.itu.int/rec/T-REC-X.690"), CaptureKind::lookup));
        QVERIFY(app.capture(QStringLiteral("tag numbers above 30"), CaptureKind::lookup));
        QVERIFY(app.capture(QStringLiteral("Try the decoder on a certificate"), CaptureKind::thought));
        QTRY_COMPARE(button->form(), FocusButton::Form::EndFocus);
        button->endButton()->click();
        QVERIFY(!FocusEngine::shared().session());
        QTRY_VERIFY(window->root()->wrapUpSheet() && window->root()->wrapUpSheet()->isVisible());
        WrapUpSheet* sheet = window->root()->wrapUpSheet();
        QCOMPARE(sheet->session(), session);
        QCOMPARE(sheet->parentWidget(), window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->subtitleLabel()->text(), QStringLiteral("Read the DER encoding rules"));
        QCOMPARE(sheet->sectionTitles(),
                 QStringList({QStringLiteral("Thought Parking Lot"), QStringLiteral("Rabbit-Hole Queue")}));
        QCOMPARE(sheet->rows().size(), 4);
        QCOMPARE(sheet->tiles()[0]->value(), QStringLiteral("25m"));
        QCOMPARE(sheet->tiles()[1]->value(), QStringLiteral("0% → ") + percentText(resource->progress()));
        QCOMPARE(sheet->tiles()[2]->value(), QString::number(session->distractions()));
        QVERIFY(session->distractions() > 0);

        sheet->takeawayField()->setFocus();
        QTest::keyClicks(sheet->takeawayField(),
                         QStringLiteral("One encoding per value makes signatures stable"));
        QVERIFY(sheet->grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/wrap-up.png")));
        QVERIFY(window->screen()->grabWindow(0).save(QuillmereTest::screenshotDir() +
                                                     QStringLiteral("/wrap-up-screen.png")));
        QPointer<WrapUpSheet> shown = sheet;
        QTest::keyClick(sheet->takeawayField(), Qt::Key_Return); // the default action: Done
        QTRY_VERIFY(!shown);
        QVERIFY(!app.wrapUpSession());
        QCOMPARE(session->takeaway(), QStringLiteral("One encoding per value makes signatures stable"));
        QVERIFY2(
            resource->notes().startsWith(
                QStringLiteral("> **Takeaway (") +
                QLocale().toString(session->startedAt().toLocalTime().date(), QStringLiteral("MMM d, yyyy")) +
                QStringLiteral("):** One encoding per value makes signatures stable\n\n# DER")),
            qPrintable(resource->notes()));
        app.backToLibrary();
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file
// and not in a header.
QUILLMERE_TEST_MAIN(TestRootView)
#include "tst_rootview.moc"
