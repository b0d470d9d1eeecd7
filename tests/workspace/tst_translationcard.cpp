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

class TranslationCardTest : public QObject {
    Q_OBJECT
    FakeTranslator fake;

private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        setTranslatorForTesting(&fake);
    }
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
        QVERIFY(card.sourceLabel()->height() <= lineHeight * TranslationCard::sourceLines + 2);

        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << QStringLiteral("translated %1").arg(i);
        QApplication::clipboard()->setText(QStringLiteral("old"));
        fake.answer({twenty.join(QLatin1Char('\n')), {}});
        QVERIFY(!card.findChild<QProgressBar*>()->isVisible());
        QCOMPARE(card.result(), twenty.join(QLatin1Char('\n')));
        QVERIFY(card.resultView()->height() <= card.resultView()->fontMetrics().lineSpacing() * 15 + 8);
        card.copy();
        QCOMPARE(QApplication::clipboard()->text(), twenty.join(QLatin1Char('\n')));
    }

    void failureAndTargetReadAtFirstShow() {
        Preferences::shared().setTranslationTargetLanguage(QStringLiteral("es"));
        TranslationCard card(TranslationRequest{QUuid::createUuid(), QStringLiteral("hello")}, {});
        card.show();
        Preferences::shared().setTranslationTargetLanguage(QStringLiteral("fr"));
        QCOMPARE(fake.pending.last().target, QStringLiteral("es"));
        fake.answer(
            {std::nullopt, QStringLiteral("No on-device translation into this language is installed.")});
        QCOMPARE(card.failure(), QStringLiteral("No on-device translation into this language is installed."));
        QVERIFY(!card.result());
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
        QPointer<TranslationCard> firstGuard(first);
        app.translate(QStringLiteral("second"));
        QVERIFY(workspace.translationCard() != first); // a fresh card for a new request
        QTRY_VERIFY(!firstGuard);
        fake.answer({QStringLiteral("ignored"), {}}); // the first card's answer goes nowhere
        fake.answer({QStringLiteral("segundo"), {}});
        TranslationCard* card = workspace.translationCard();
        const QRect area = workspace.viewerArea()->rect();
        QCOMPARE(card->geometry().top(), WorkspaceView::translationCardMargin);
        QCOMPARE(card->geometry().right(), area.right() - WorkspaceView::translationCardMargin);
        const QString dir = qEnvironmentVariable("QUILLMERE_TEST_SCRATCH", QStringLiteral("/tmp"));
        workspace.grab().save(dir + QStringLiteral("/workspace-translation.png"));

        workspace.escape();
        QVERIFY(!app.translation());
        QTRY_VERIFY(!workspace.translationCard());
        app.backToLibrary();
    }
};

QUILLMERE_TEST_MAIN(TranslationCardTest)
#include "tst_translationcard.moc"
