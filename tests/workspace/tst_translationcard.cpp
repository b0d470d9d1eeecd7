/*
 * Puts TranslationCards on screen against a translator that holds its requests until the test
 * answers them, so the waiting state and the finished state can each be looked at. Showing a card
 * sends the request; the answer replaces the spinner with a result or a failure. The first tests
 * use a card alone and check its text, height and drawn pixels, and the last goes through AppState
 * and a WorkspaceView to check how cards are replaced, placed and closed. The translator, the
 * preferences and the clipboard are shared by the tests, so each request is answered and each
 * changed target language is set back.
 */
#include "app/AppState.h"
#include "app/Preferences.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/Translation.h"
#include "support/TestEnvironment.h"
#include "workspace/TranslationCard.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "app/PanelTransition.h"

class TranslationCardTest : public QObject {
    Q_OBJECT
    FakeTranslator fake;

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        setTranslatorForTesting(&fake);
        // With no transition the card is at its final place at once, so the Workspace test can
        // compare its geometry without waiting.
        PanelTransition::setDurationForTesting(0);
    }
    // The translator is a member of this object, so the global pointer to it is cleared before the
    // object goes.
    void cleanupTestCase() { setTranslatorForTesting(nullptr); }

    void spinnerThenResultAndCopy() {
        Preferences::shared().setTranslationTargetLanguage(QString());
        QStringList tenLines;
        for (int i = 1; i <= 10; ++i)
            tenLines << QStringLiteral("line %1").arg(i);
        TranslationRequest request{QUuid::createUuid(), tenLines.join(QLatin1Char('\n'))};
        TranslationCard card(request, {});
        card.show();
        QCOMPARE(fake.pending.size(), 1);
        QCOMPARE(fake.pending[0].text, request.text); // the whole text is translated
        QCOMPARE(fake.pending[0].target, QString());  // no target chosen
        QVERIFY(card.findChild<QProgressBar*>()->isVisible());
        const int lineHeight = QFontMetrics(card.sourceLabel()->font()).lineSpacing();
        // The label is limited in height while the request carries all ten lines. The 2 pixels
        // leave room for rounding and margins.
        QVERIFY(card.sourceLabel()->height() <= lineHeight * TranslationCard::sourceLines + 2);

        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << QStringLiteral("translated %1").arg(i);
        // A known old text makes sure the last comparison can only pass if copy() really wrote to
        // the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("old"));
        fake.answer({twenty.join(QLatin1Char('\n')), {}});
        QVERIFY(!card.findChild<QProgressBar*>()->isVisible());
        QCOMPARE(card.result(), twenty.join(QLatin1Char('\n')));
        // The view holds the shortened text, while result() and the clipboard keep all twenty
        // lines.
        QCOMPARE(card.resultView()->text().split(QLatin1Char('\n')).size(), TranslationCard::resultLines);
        card.copy();
        QCOMPARE(QApplication::clipboard()->text(), twenty.join(QLatin1Char('\n')));
    }

    // The result shows as many lines as it wraps to, at most 14, whole and without a scroll bar; the
    // 14th line of a longer one ends in "…". Copy still takes all of it.
    void resultLines_data() {
        // A line count of -1 means that the number depends on the font. The test then asks only
        // for more than one line and fewer than the maximum.
        QTest::addColumn<QString>("translation");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        const QString sentence = QStringLiteral("La fotosíntesis convierte la luz en energía química. ");
        QTest::newRow("two short lines") << QStringLiteral("Hola.\nAdiós.") << 2 << false;
        // The line break at the end does not open a second, empty line, whereas the empty line
        // between two others in the last row does count.
        QTest::newRow("one line, trailing line break") << QStringLiteral("Hola.\n") << 1 << false;
        QTest::newRow("a paragraph that wraps to about five lines") << sentence.repeated(5) << -1 << false;
        QTest::newRow("a paragraph of 60 sentences") << sentence.repeated(60) << 14 << true;
        QTest::newRow("twenty short lines") << QStringLiteral("línea\n").repeated(20) << 14 << true;
        // There is no space to wrap at, so the text has to be broken inside the word.
        QTest::newRow("a word longer than a line") << QStringLiteral("x").repeated(300) << -1 << false;
        QTest::newRow("empty lines kept") << QStringLiteral("uno\n\ndos") << 3 << false;
    }
    void resultLines() {
        QFETCH(QString, translation);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        TranslationCard card(TranslationRequest{QUuid::createUuid(), QStringLiteral("source")}, {});
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        fake.answer({translation, {}});
        // The answer changes how many lines the card holds, so it is fitted to its contents again
        // before anything is measured.
        card.adjustSize();
        QLabel* view = card.resultView();
        QVERIFY(view->isVisible());
        // The wrapped lines are separated by real line breaks in the label's text, so splitting
        // there gives the lines as shown.
        const QStringList shown = view->text().split(QLatin1Char('\n'));
        if (lines > 0)
            QCOMPARE(shown.size(), lines);
        else
            QVERIFY(shown.size() > 1 && shown.size() < TranslationCard::resultLines);
        QCOMPARE(shown.last().endsWith(QStringLiteral("…")), cut);
        // Every line fits across, and the label is as tall as its lines: nothing cut, nothing to scroll.
        const QFontMetrics metrics(view->font());
        for (const QString& line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= view->width(), qPrintable(line));
        QVERIFY(view->height() >= view->sizeHint().height());
        // These two bounds hold the height to the number of lines. With 3 lines at a spacing of 20
        // the label must be under 80 pixels, which rules out an extra blank line, and at least
        // three font heights.
        QVERIFY(view->height() < (shown.size() + 1) * metrics.lineSpacing());
        QVERIFY(view->height() >= shown.size() * metrics.height());
        // What was drawn reaches down into the last line.
        const QImage image = view->grab().toImage();
        // Rows are scanned from the top, so the last dark pixel found is in the lowest row with
        // ink. It stays -1 if nothing was drawn, and the check below then fails.
        int lowestInk = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) lowestInk = y;
        if (!shown.last().trimmed().isEmpty())
            QVERIFY2(lowestInk > (shown.size() - 1) * metrics.lineSpacing(),
                     qPrintable(QString::number(lowestInk)));
        card.copy();
        QCOMPARE(QApplication::clipboard()->text(), translation);
        // Of the two rows that are cut, only the one with 60 sentences starts with this word, so
        // one picture is saved.
        if (cut && translation.startsWith(QStringLiteral("La")))
            view->window()->grab().save(
                QuillmereTest::screenshotPath(QStringLiteral("translation-card-long.png")));
    }

    void failureAndTargetReadAtFirstShow() {
        Preferences::shared().setTranslationTargetLanguage(QStringLiteral("es"));
        TranslationCard card(TranslationRequest{QUuid::createUuid(), QStringLiteral("hello")}, {});
        card.show();
        // The request is already out, so the later choice must not change the language it asks
        // for.
        Preferences::shared().setTranslationTargetLanguage(QStringLiteral("fr"));
        QCOMPARE(fake.pending.last().target, QStringLiteral("es"));
        fake.answer(
            {std::nullopt, QStringLiteral("No on-device translation into this language is installed.")});
        QCOMPARE(card.failure(), QStringLiteral("No on-device translation into this language is installed."));
        QVERIFY(!card.result());
        // The preference outlives the card and would be seen by the tests that follow.
        Preferences::shared().setTranslationTargetLanguage(QString());
    }

    void workspaceShowsOneCardPerRequestAndEscCloses() {
        auto* resource = new Resource(QStringLiteral("Article"), ResourceKind::pdf);
        QVERIFY(mainContext()->insert(resource));
        AppState& app = AppState::shared();
        app.open(resource);
        WorkspaceView workspace(resource);
        workspace.resize(1000, 700);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        app.translate(QStringLiteral("first"));
        TranslationCard* first = workspace.translationCard();
        QVERIFY(first);
        // Tells when the card has been deleted. The plain pointer serves only to compare addresses
        // from here on.
        QPointer<TranslationCard> firstGuard(first);
        app.translate(QStringLiteral("second"));
        QVERIFY(workspace.translationCard() != first); // a fresh card for a new request
        QTRY_VERIFY(!firstGuard);
        fake.answer({QStringLiteral("ignored"), {}}); // the first card's answer goes nowhere
        fake.answer({QStringLiteral("segundo"), {}});
        TranslationCard* card = workspace.translationCard();
        const QRect area = workspace.viewerArea()->rect();
        QCOMPARE(card->geometry().top(), WorkspaceView::translationCardMargin);
        // QRect::right() is the last column inside the rectangle, one less than left plus width.
        // Both sides use it, so the difference is exactly the margin.
        QCOMPARE(card->geometry().right(), area.right() - WorkspaceView::translationCardMargin);
        workspace.grab().save(QuillmereTest::screenshotPath(QStringLiteral("workspace-translation.png")));

        workspace.escape();
        // The translation is cleared at once, while the card may take a few turns of the event
        // loop to go.
        QVERIFY(!app.translation());
        QTRY_VERIFY(!workspace.translationCard());
        app.backToLibrary();
    }
};

QUILLMERE_TEST_MAIN(TranslationCardTest)
#include "tst_translationcard.moc"
