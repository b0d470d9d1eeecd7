// labels: x11
#include "app/AppState.h"
#include "focus/FocusEngine.h"
#include "focus/LockController.h"
#include "library/AddResources.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/ActivationSource.h"
#include "shell/QuillmereApp.h"
#include "shell/StudyWindow.h"
#include "support/PdfFixtures.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <memory>

using QuillmereTest::PrivateDisplay;

namespace {
// Points at the PrivateDisplay on main's stack, set before the QApplication is built and valid
// until main returns. The tests use it to split the screen differently while Lock runs, and
// cleanup() to put the split back.
PrivateDisplay* display = nullptr;

// Two side-by-side screens of 800 × 1000 on a 1600 × 1000 display.
const QList<QRect> twoScreens{QRect(0, 0, 800, 1000), QRect(800, 0, 800, 1000)};

// Matches the whole rectangle exactly, so a screen that has moved or been resized gives null and
// the caller has to check.
QScreen* screenAt(const QRect& geometry) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry() == geometry) return s;
    return nullptr;
}

// Keeps the order of QGuiApplication::screens(). The result is compared as a list with
// coverGeometries(), so the covers must come in that order too: for the three-screen row it is
// (800,0,400,1000), then (1200,0,400,1000).
QList<QRect> screensBut(QScreen* own) {
    QList<QRect> others;
    for (QScreen* s : QGuiApplication::screens())
        if (s != own) others.append(s->geometry());
    return others;
}

// Reads covers() afresh on each call, so a QTRY_COMPARE around it sees the covers as they are at
// each attempt.
QList<QRect> coverGeometries(LockController* lock) {
    QList<QRect> all;
    for (QWidget* cover : lock->covers())
        all.append(cover->geometry());
    return all;
}

// Labels without text, such as one that shows only a pixmap, are left out, so the result can be
// compared with the exact wording expected.
QStringList labelTexts(QWidget* w) {
    QStringList texts;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.append(label->text());
    return texts;
}

// What the server shows on every screen, side by side.
QPixmap wholeDisplay() {
    // Each screen is drawn at its own top left corner, which lands inside the pixmap only because
    // the layouts here start at (0, 0). Gray is left wherever no screen lies.
    QPixmap all(QGuiApplication::primaryScreen()->virtualGeometry().size());
    all.fill(Qt::gray);
    QPainter painter(&all);
    for (QScreen* s : QGuiApplication::screens())
        painter.drawPixmap(s->geometry().topLeft(), s->grabWindow(0));
    return all;
}

// Saves a picture, when QUILLMERE_SCREENSHOT_DIR names a folder.
void saveScreenshot(const QString& name, const QPixmap& pixmap) {
    const QString dir = qEnvironmentVariable("QUILLMERE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) pixmap.save(dir + u'/' + name);
}
} // namespace

// Lock with more than one screen: a display of the test's own whose screen is split into monitors.
class TestLockScreens : public QObject {
    Q_OBJECT
    FakeActivationSource m_source;
    std::unique_ptr<QuillmereApp> m_app;
    Resource* m_resource = nullptr;

    // Rejecting hides a dialog but may leave its deletion pending, so callers that need it gone
    // wait or flush deferred deletes afterwards.
    void closeSheets() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    }

private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        FocusEngine::shared().setActivationSourceForTesting(&m_source);
        m_app = std::make_unique<QuillmereApp>();
        QCOMPARE(addToLibrary({QUrl::fromLocalFile(PdfFixtures::manualPdf())}), 1);
        // addToLibrary() returns its count before the record has to exist, so the record is waited
        // for before first() is called on the list.
        QTRY_COMPARE(mainContext()->all(RecordType::Resource).size(), 1);
        const QList<Record*> resources = mainContext()->all(RecordType::Resource);
        // The cast is unchecked and relies on the list having been asked for RecordType::Resource
        // alone.
        m_resource = static_cast<Resource*>(resources.first());
        AppState::shared().resetForTesting(); // no "Added to Library" toast over the toolbar
        AppState::shared().open(m_resource);
    }
    void cleanupTestCase() {
        closeSheets();
        m_app.reset();
    }
    void init() {
        StudyWindow* window = m_app->window();
        // Spans x 60 to 740 and y 80 to 900, wholly inside the left 800 × 1000 screen, so Lock
        // takes that screen and the right one gets the cover.
        const QRect frame(60, 80, 680, 820); // on the left screen
        window->setGeometry(frame);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(window->windowHandle()->geometry(), frame); // the window manager is done with it
        QCOMPARE(window->screen()->geometry(), twoScreens[0]);
    }
    // Also runs after a failed check, so it assumes nothing about how far the test got. The order
    // matters: ending the session can bring up the wrap-up sheet, which closeSheets() then
    // dismisses.
    void cleanup() {
        if (FocusEngine::shared().session()) FocusEngine::shared().end();
        closeSheets();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the sheet's window is gone
        // The rows of coversFollowScreenChanges() leave other layouts behind, while init() expects
        // the left screen to be twoScreens[0] again.
        QVERIFY(display->setMonitors(twoScreens));
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
    }

    // The other screen goes black with the lock, "Locked" and the way out, on the display itself; the
    // cover goes when Lock ends.
    void coversTheOtherScreen() {
        StudyWindow* window = m_app->window();
        const QRect before = window->geometry();
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QVERIFY(lock && lock->isEngaged());
        QTRY_COMPARE(window->geometry(), twoScreens[0]);
        QCOMPARE(lock->covers().size(), 1);
        QWidget* cover = lock->covers().first();
        QVERIFY(QTest::qWaitForWindowExposed(cover));
        QCOMPARE(cover->geometry(), twoScreens[1]);
        QVERIFY(cover->windowFlags() & Qt::X11BypassWindowManagerHint);
        QCOMPARE(labelTexts(cover), QStringList({QStringLiteral("Locked"),
                                                 QStringLiteral("Hold End Focus in Quillmere to leave")}));
        QLabel* symbol = nullptr;
        // The symbol carries no text, so labelTexts() cannot see it; it is found by its pixmap.
        for (QLabel* label : cover->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) symbol = label;
        QVERIFY(symbol);

        // What the server shows on the right screen: black edges, light text in the middle.
        QScreen* right = screenAt(twoScreens[1]);
        QVERIFY(right);
        QImage shown;
        // Each attempt grabs again into shown, and the grab that passes is kept for the brightness
        // count and for the comparison after Lock ends.
        QTRY_VERIFY([&] {
            shown = right->grabWindow(0).toImage();
            return !shown.isNull() && shown.pixelColor(5, 5) == Qt::black &&
                   shown.pixelColor(shown.width() - 5, shown.height() - 5) == Qt::black;
        }());
        int light = 0;
        // For an 800 × 1000 grab this is 400 × 333 pixels from (200, 333). Every second pixel each
        // way gives 200 × 166 samples, of which more than 20 must have a lightness above 120 out
        // of 255.
        const QRect middle(shown.width() / 4, shown.height() / 3, shown.width() / 2, shown.height() / 3);
        for (int y = middle.top(); y < middle.bottom(); y += 2)
            for (int x = middle.left(); x < middle.right(); x += 2)
                if (shown.pixelColor(x, y).lightness() > 120) ++light;
        QVERIFY2(light > 20, qPrintable(QString::number(light)));
        if (!qEnvironmentVariableIsEmpty("QUILLMERE_SCREENSHOT_DIR"))
            QTest::qWait(1500); // only for the pictures: the page drawn
        saveScreenshot(QStringLiteral("lock-display.png"), wholeDisplay());
        saveScreenshot(QStringLiteral("lock-cover.png"), cover->grab());
        saveScreenshot(QStringLiteral("lock-study-window.png"), window->grab());

        // The check after end() does not wait, so the cover must already be deleted when end()
        // returns, not merely hidden or scheduled for deletion.
        QPointer<QWidget> gone = cover;
        FocusEngine::shared().end();
        QVERIFY(!gone);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!(w->objectName() == QStringLiteral("lockCoverWindow") && w->isVisible()));
        QTRY_COMPARE(window->windowHandle()->geometry(), before); // as the window manager reports it
        QCOMPARE(window->geometry(), before);
        QTRY_VERIFY(right->grabWindow(0).toImage() != shown); // the cover is off the display
        QPointer<QWidget> sheet = QApplication::activeModalWidget();
        QVERIFY(sheet); // the wrap-up, dismissed as a learner would
        closeSheets();
        QTRY_VERIFY(!sheet);
    }

    // Screens added, removed or resized while locked: the window fills its screen and every other screen
    // has a cover, none left over.
    void coversFollowScreenChanges_data() {
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<QRect>("own"); // the study window's screen afterwards
        QTest::newRow("a third screen")
            << QList<QRect>{QRect(0, 0, 800, 1000), QRect(800, 0, 400, 1000), QRect(1200, 0, 400, 1000)}
            << QRect(0, 0, 800, 1000);
        // An empty list leaves the display as one 1600 × 1000 screen, hence qMax(1, 0) = 1 screen
        // expected and no covers.
        QTest::newRow("down to one screen") << QList<QRect>() << QRect(0, 0, 1600, 1000);
        QTest::newRow("own screen resized")
            << QList<QRect>{QRect(0, 0, 1000, 1000), QRect(1000, 0, 600, 1000)} << QRect(0, 0, 1000, 1000);
    }
    void coversFollowScreenChanges() {
        QFETCH(QList<QRect>, monitors);
        QFETCH(QRect, own);
        StudyWindow* window = m_app->window();
        FocusEngine::shared().start(QStringLiteral("Read the manual"), nullptr, m_resource, FocusMode::lock);
        LockController* lock = FocusEngine::shared().lock();
        QTRY_COMPARE(window->geometry(), twoScreens[0]);
        QCOMPARE(lock->covers().size(), 1);

        QVERIFY(display->setMonitors(monitors));
        // When only the own screen is resized the count stays at 2 and this passes at once; the
        // geometry checks below do the waiting then.
        QTRY_COMPARE(QGuiApplication::screens().size(), qMax(1, int(monitors.size())));
        QTRY_COMPARE(window->geometry(), own);
        QTRY_COMPARE(coverGeometries(lock), screensBut(window->screen()));
        for (QWidget* cover : lock->covers())
            QVERIFY(QTest::qWaitForWindowExposed(cover));
        QVERIFY(lock->keyboardGrab().isHeld());
    }
};

// The display is started and split before QApplication connects to it, because initTestCase()
// checks for two screens without waiting. As privateDisplay is declared before app, it is also
// destroyed after it.
int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    PrivateDisplay privateDisplay;
    if (!privateDisplay.start(QSize(1600, 1000)) || !privateDisplay.setMonitors(twoScreens)) {
        std::fprintf(stderr, "No display with two screens: %s\n", qPrintable(privateDisplay.error()));
        return 1;
    }
    display = &privateDisplay;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita")); // as the application does
    TestLockScreens tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_lockscreens.moc"
