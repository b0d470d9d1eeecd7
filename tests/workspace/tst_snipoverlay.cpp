/*
 * Sends synthetic mouse events to a SnipOverlay and checks what comes out at the other end. A drag
 * ends snip mode on the bridge, and after captureDelayMs the selected rectangle goes to
 * captureRegion; the image it answers with goes to onImage or, when that is not set, to AppState.
 * Because the capture runs on a delay, the tests poll for one they expect and sit out several
 * delays when they expect none. Fixture holds the viewer, bridge and overlay these tests share,
 * while the test for a missing image builds its own without onImage.
 */
#include "app/AppState.h"
#include "support/TestEnvironment.h"
#include "workspace/SnipOverlay.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A viewer area with a bridge whose captureRegion records each call and answers with an image.
struct Fixture {
    Fixture() : bridge(new ViewerBridge) {
        viewer.resize(800, 600);
        viewer.setAutoFillBackground(true);
        QPalette palette = viewer.palette();
        palette.setColor(QPalette::Window, QColor(0x2e, 0x9e, 0x6b));
        viewer.setPalette(palette);
        bridge->captureRegion = [this](const QRectF& rect, ViewerBridge::ImageCompletion done) {
            captured.append(rect);
            QImage image(rect.size().toSize(), QImage::Format_RGB32);
            image.fill(Qt::red);
            done(image);
        };
        bridge->setIsSnipping(true);
        overlay = new SnipOverlay(bridge.get(), &viewer);
        overlay->resize(viewer.size());
        // Short enough to keep the tests quick, yet not zero, so that a check made directly after
        // the release still finds nothing captured.
        overlay->captureDelayMs = 20;
        overlay->onImage = [this](std::optional<QImage> image) { images.append(image); };
    }

    // The third argument is the button that caused the event, the fourth the buttons held after
    // it. A move therefore has no causing button but the left one held, and a release has the left
    // one as cause and none held.
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF to) { send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    // Needs at least one point. A single point gives a press and a release in the same place with
    // no move between, which is a plain click.
    void drag(const QList<QPointF>& points) {
        press(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            move(points.at(i));
        release(points.last());
    }
    // sendEvent calls the handler directly and returns when it is done. The event loop does not
    // run in between, so no timer can fire during a drag.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, overlay->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &event);
    }

    // Declared before the bridge and so destroyed after it. The overlay is a child of this widget
    // and goes with it, which means that at teardown the bridge goes first and the overlay second.
    QWidget viewer;
    std::unique_ptr<ViewerBridge> bridge;
    // Owned by viewer through the Qt parent, not by this pointer. It dangles once a test has the
    // overlay deleted early.
    SnipOverlay* overlay = nullptr;
    QList<QRectF> captured;
    QList<std::optional<QImage>> images;
};

using QuillmereTest::screenshotPath;

} // namespace

class TestSnipOverlay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionRect_data() {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("current");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("down and right")
            << QPointF(100, 100) << QPointF(300, 250) << QRectF(100, 100, 200, 150);
        QTest::newRow("up and left, same corners")
            << QPointF(300, 250) << QPointF(100, 100) << QRectF(100, 100, 200, 150);
        // The current point is clamped to the 800 x 600 area: (-50, 2000) becomes (0, 600), so the
        // rectangle runs from x 0 to 100 and from y 100 to 600.
        QTest::newRow("past the edges")
            << QPointF(100, 100) << QPointF(-50, 2000) << QRectF(0, 100, 100, 500);
        // Here (900, 700) is clamped to (800, 600), which leaves 100 x 100 from the start point.
        QTest::newRow("past the far corner")
            << QPointF(700, 500) << QPointF(900, 700) << QRectF(700, 500, 100, 100);
        QTest::newRow("no size") << QPointF(10, 10) << QPointF(10, 10) << QRectF(10, 10, 0, 0);
    }
    void selectionRect() {
        QFETCH(QPointF, start);
        QFETCH(QPointF, current);
        QFETCH(QRectF, expected);
        QCOMPARE(SnipOverlay::selectionRect(start, current, QSizeF(800, 600)), expected);
    }

    // Each row is one drag: the points pressed, moved through and released at.
    void dragEndsSnipMode_data() {
        // Three outcomes are told apart. A click or a drag of under 2 points leaves snip mode on,
        // so the user can try again; a larger drag ends it; and only one with both sides over 8
        // captures anything.
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("stillSnipping");
        QTest::addColumn<QList<QRectF>>("captures");
        using Points = QList<QPointF>;
        using Rects = QList<QRectF>;
        QTest::newRow("click") << Points{{100, 100}} << true << Rects{};
        // From (100, 100) to (101, 101) is about 1.4 points, still a click.
        QTest::newRow("under 2 points") << Points{{100, 100}, {101, 101}} << true << Rects{};
        QTest::newRow("8 x 100 captures nothing") << Points{{100, 100}, {108, 200}} << false << Rects{};
        QTest::newRow("100 x 8 captures nothing") << Points{{100, 100}, {200, 108}} << false << Rects{};
        // One point more on each side than the limit of 8, the smallest whole-number square that
        // captures.
        QTest::newRow("9 x 9 captures") << Points{{100, 100}, {109, 109}} << false << Rects{{100, 100, 9, 9}};
        QTest::newRow("held at the edges")
            << Points{{100, 100}, {300, 300}, {-50, 2000}} << false << Rects{{0, 100, 100, 500}};
        QTest::newRow("reversed") << Points{{300, 300}, {100, 200}} << false << Rects{{100, 200, 200, 100}};
        // The drag reaches (400, 400) and comes back to (150, 160). The rectangle follows the last
        // point, 50 x 60, not the furthest one.
        QTest::newRow("last change counts")
            << Points{{100, 100}, {400, 400}, {150, 160}} << false << Rects{{100, 100, 50, 60}};
    }
    void dragEndsSnipMode() {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, stillSnipping);
        QFETCH(QList<QRectF>, captures);
        Fixture f;
        f.drag(points);
        QCOMPARE(f.bridge->isSnipping(), stillSnipping);
        QVERIFY(!f.overlay->selection());
        QVERIFY(f.captured.isEmpty()); // never before the delay
        // QTRY_COMPARE succeeds at once when both lists are empty, so a late capture would go
        // unnoticed. Waiting 80 ms, four delays, gives it time to show up first.
        if (captures.isEmpty())
            QTest::qWait(f.overlay->captureDelayMs * 4); // waits for the absence of a capture
        QTRY_COMPARE(f.captured, captures);
        QCOMPARE(f.images.size(), captures.size());
        // captures.first() needs a non-empty list. The sizes were found equal just above, so the
        // loop body runs only when there is a capture to compare with.
        for (const auto& image : f.images)
            QVERIFY(image && image->size() == captures.first().size().toSize());
    }

    void cancelCapturesNothing_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("Cancel button") << true;
        QTest::newRow("Esc through the Workspace") << false;
    }
    void cancelCapturesNothing() {
        QFETCH(bool, button);
        Fixture f;
        // The button is still down when the cancel comes, so both rows cancel a drag in progress.
        f.press({100, 100});
        f.move({300, 300});
        if (button)
            f.overlay->cancelButton()->click();
        else
            f.overlay->cancel();
        QVERIFY(!f.bridge->isSnipping());
        QVERIFY(!f.overlay->selection());
        // The release that belongs to the cancelled press arrives late and must not count as the
        // end of a drag.
        f.release({300, 300});
        QTest::qWait(f.overlay->captureDelayMs * 4); // waits for the absence of a capture
        QVERIFY(f.captured.isEmpty());
    }

    // The capture outlives the overlay, which the Workspace takes down when snip mode ends.
    void captureAfterTheOverlayIsGone() {
        Fixture f;
        // deleteLater puts the deletion off until the event loop runs. The overlay is still
        // handling the release when snip mode ends, so deleting it on the spot would pull it away
        // under its own handler.
        QObject::connect(f.bridge.get(), &ViewerBridge::isSnippingChanged, f.overlay, &QObject::deleteLater);
        QPointer<SnipOverlay> overlay = f.overlay;
        f.drag({{10, 10}, {60, 60}});
        // Waiting here runs the event loop, which carries out the deletion. The image must still
        // reach onImage afterwards, although the overlay it was set on is gone.
        QTRY_VERIFY(!overlay);
        QTRY_COMPARE(f.captured.size(), 1);
        QCOMPARE(f.images.size(), 1);
    }

    void replacedBridgeDropsTheCapture() {
        Fixture f;
        f.drag({{10, 10}, {60, 60}});
        // The bridge goes during the 20 ms delay, between the release and the capture. The overlay
        // lives on as a child of the viewer, so its delay can still be read.
        f.bridge.reset();
        QTest::qWait(f.overlay->captureDelayMs * 4); // waits for the absence of a capture
        QVERIFY(f.captured.isEmpty());
        QVERIFY(f.images.isEmpty());
    }

    // Without a test's completion the image goes to AppState::addSnip, which reports a missing one.
    void missingImageReachesAddSnip() {
        // AppState is shared, so a toast left by something else would satisfy the wait below. It
        // is reset again at the end for the same reason.
        AppState::shared().resetForTesting();
        ViewerBridge bridge;
        bridge.captureRegion = [](const QRectF&, ViewerBridge::ImageCompletion done) { done(std::nullopt); };
        bridge.setIsSnipping(true);
        // Declared after the bridge, so it is destroyed before the bridge it points to.
        SnipOverlay overlay(&bridge);
        overlay.resize(400, 300);
        overlay.captureDelayMs = 1;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 80), QPointF(80, 80), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 80), QPointF(80, 80), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay, &press);
        QCoreApplication::sendEvent(&overlay, &move);
        QCoreApplication::sendEvent(&overlay, &release);
        QTRY_VERIFY(AppState::shared().toast().has_value());
        QCOMPARE(AppState::shared().toast()->text, QStringLiteral("Could not capture snip"));
        AppState::shared().resetForTesting();
    }

    // The selection is a clear hole in the dimming with the outline inside its edges.
    void paintsHoleAndOutline() {
        Fixture f;
        auto* page =
            new QLabel(QStringLiteral("Chapter 7\n\nPhotosynthesis turns light into sugar."), &f.viewer);
        // The label covers x 560 to 789. The first selection ends at x 520, so the pixels checked
        // below show plain background; the later move to x 700 takes the selection over the text.
        page->setGeometry(560, 120, 230, 200);
        page->setWordWrap(true);
        page->setStyleSheet(
            QStringLiteral("background: #f4efe2; color: #222; padding: 12px; font-size: 16px;"));
        // The label is a newer sibling of the overlay and would otherwise be stacked above it.
        f.overlay->raise();
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        f.press({200, 150});
        f.move({520, 400});
        QVERIFY(f.overlay->selection());
        const QImage shot = f.viewer.grab().toImage();
        QVERIFY(shot.save(screenshotPath(QStringLiteral("snip-overlay.png"))));
        const qreal dpr = shot.devicePixelRatio();
        // Takes widget coordinates and scales them, since the grabbed image has dpr times as many
        // pixels each way.
        auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
        const QColor base(0x2e, 0x9e, 0x6b);
        QCOMPARE(at(360, 300), base);                      // inside the hole
        // With the background's green at 158, this pixel has to be below 138 and above 79.
        QVERIFY(at(100, 500).green() < base.green() - 20); // dimmed outside
        QVERIFY(at(100, 500).green() > base.green() / 2);  // but not hidden
        // The selection spans x 200 to 520, so 201 and 518 lie just inside its left and right
        // edges.
        QCOMPARE(at(201, 300).rgb(), at(518, 300).rgb());  // outline on both sides
        QVERIFY(at(201, 300) != base);
        QCOMPARE(at(204, 300), base); // no wider than the line
        f.move({700, 300});           // over the page too
        QVERIFY(f.viewer.grab().save(screenshotPath(QStringLiteral("snip-overlay-over-text.png"))));
        f.release({700, 300});
    }

    void capsuleSitsCentredBelowTheTop() {
        Fixture f;
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        const QWidget* capsule = f.overlay->cancelButton()->parentWidget();
        QCOMPARE(capsule->y(), SnipOverlay::capsuleTopMargin);
        // QRect::center() rounds down for even widths: a capsule 200 wide at x 300 has its centre
        // at 399 while half of 800 is 400. Hence the tolerance of one.
        QVERIFY(qAbs(capsule->geometry().center().x() - f.overlay->width() / 2) <= 1);
        f.viewer.resize(500, 400);
        // The overlay is resized by hand here as well; nothing in the fixture ties its size to the
        // viewer's.
        f.overlay->resize(f.viewer.size());
        QVERIFY(qAbs(capsule->geometry().center().x() - 250) <= 1);
        QCOMPARE(f.overlay->cursor().shape(), Qt::CrossCursor);
    }
};

QUILLMERE_TEST_MAIN(TestSnipOverlay)
#include "tst_snipoverlay.moc"
