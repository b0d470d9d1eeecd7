// labels: gui
// The toast: enters from the top edge with a fade, keeps below the screen's toolbar, casts its shadow,
// and a replaced toast leaves with the same transition while the new one enters.
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "app/FloatingPanelEffect.h"
#include "app/Formatters.h"
#include "app/PanelTransition.h"
#include "model/Store.h"
#include "shell/RootView.h"
#include "shell/ToastView.h"

#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <QtTest>

class TestToastView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QVERIFY2(mainContext(), qPrintable(sharedContainerError()));
        mainContext()->setAutosaveEnabled(false);
    }
    void cleanup() {
        AppState::shared().resetForTesting();
        PanelTransition::setDurationForTesting(-1);
    }

    void entersAndIsReplacedWithTransitions() {
        QWidget parent;
        parent.resize(800, 500);
        auto* bar = new QToolBar(&parent);
        bar->setGeometry(0, 0, 800, 40);
        ToastView toast(&parent);
        toast.setTopBar(bar);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        AppState& app = AppState::shared();
        app.setToastDurationForTesting(60000);

        app.showToast(QStringLiteral("Saved to Lookup Later"), QStringLiteral("arrow.uturn.down.circle"));
        auto* effect = qobject_cast<FloatingPanelEffect*>(toast.graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->shadow().opacity, 0.12);
        QCOMPARE(effect->shadow().radius, 8.0);
        QCOMPARE(effect->shadow().dy, 2.0);
        const int top = 40 + ToastView::topMargin;
        QVERIFY(toast.isVisible());
        QVERIFY(toast.y() < top); // coming down from the edge
        QTRY_VERIFY(!toast.isInTransition());
        QCOMPARE(toast.y(), top);
        QTRY_COMPARE(effect->opacity(), 1.0);
        QVERIFY(qAbs(toast.geometry().center().x() - parent.width() / 2) <= 1);
        QCOMPARE(toast.text(), QStringLiteral("Saved to Lookup Later"));

        // The second replaces the first: the first leaves upwards, fading, while the second comes in.
        app.showToast(QStringLiteral("Snip added to notes"), QStringLiteral("camera.viewfinder"));
        QCOMPARE(toast.text(), QStringLiteral("Snip added to notes"));
        QList<QWidget*> leaving = toast.leavingToasts();
        QCOMPARE(leaving.size(), 1);
        QWidget* ghost = leaving.first();
        QCOMPARE(ghost->y(), top);
        QTRY_VERIFY(ghost->y() < top);
        auto* ghostEffect = qobject_cast<FloatingPanelEffect*>(ghost->graphicsEffect());
        QVERIFY(ghostEffect && ghostEffect->opacity() < 1);
        QVERIFY(toast.y() < top + 4);
        QVERIFY(parent.grab().save(QuillmereTest::screenshotPath(QStringLiteral("toast-replaced.png"))));
        QPointer<QWidget> gone(ghost);
        QTRY_VERIFY(!gone);
        QTRY_VERIFY(!toast.isInTransition());
        QCOMPARE(toast.y(), top);
        QVERIFY(toast.leavingToasts().isEmpty());

        // Cleared: it leaves, and says nothing once gone.
        app.setToastDurationForTesting(10);
        app.showToast(QStringLiteral("Added to Library"), QStringLiteral("checkmark.circle.fill"));
        QTRY_VERIFY(!app.toast());
        QTRY_VERIFY(!toast.isVisible());
        QCOMPARE(toast.text(), QString());
    }

    // A screen with a taller toolbar replaces the one the toast came in over, while it is still coming in:
    // it comes to rest below the new toolbar, not over it.
    void followsATopBarChangedOnTheWayIn() {
        QWidget parent;
        parent.resize(800, 500);
        ToastView toast(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        AppState& app = AppState::shared();
        app.setToastDurationForTesting(60000);
        PanelTransition::setDurationForTesting(400);
        app.showToast(QStringLiteral("Added to Library"), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(toast.isInTransition());
        auto* bar = new QToolBar(&parent);
        bar->setGeometry(0, 0, 800, 48);
        bar->show();
        toast.setTopBar(bar);
        QTRY_VERIFY(!toast.isInTransition());
        QCOMPARE(toast.y(), 48 + ToastView::topMargin);
        // And without a bar again, at once.
        toast.setTopBar(nullptr);
        QCOMPARE(toast.y(), ToastView::topMargin);
    }

    // The root view and the study window's sheets are tinted with the accent colour.
    void rootAndSheetsTinted() {
        PanelTransition::setDurationForTesting(0);
        QWidget window;
        auto* root = new RootView(&window);
        root->resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(root->palette().color(QPalette::Highlight), accentColor());
        QDialog sheet(root);
        QCOMPARE(sheet.palette().color(QPalette::Highlight) == accentColor(),
                 QApplication::palette().color(QPalette::Highlight) == accentColor());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.palette().color(QPalette::Highlight), accentColor());
        QCOMPARE(sheet.palette().color(QPalette::Link), accentColor());
        sheet.hide();
        // A window of its own (not the study window's) is left alone.
        QDialog other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QCOMPARE(other.palette().color(QPalette::Highlight),
                 QApplication::palette().color(QPalette::Highlight));
    }
};

QUILLMERE_TEST_MAIN(TestToastView)
#include "tst_toastview.moc"
