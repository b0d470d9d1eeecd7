// labels: unit
#include "platform/Translation.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

class TranslationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modes_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("pairs and a variant")
            << QStringLiteral("  eng-spa\n  spa-eng\n  spa-eng_US\n")
            << QStringList{"eng-spa", "spa-eng", "spa-eng_US"} << QStringList{"spa", "eng", "eng"};
        QTest::newRow("noise is skipped") << QStringLiteral("Error: something\n eng-cat \n-\n")
                                          << QStringList{"eng-cat"} << QStringList{"cat"};
        QTest::newRow("empty") << QString() << QStringList{} << QStringList{};
    }
    void modes() {
        QFETCH(QString, listing);
        QFETCH(QStringList, modes);
        QFETCH(QStringList, targets);
        QStringList gotModes, gotTargets;
        for (const auto& p : parseApertiumModes(listing)) {
            gotModes << p.mode;
            gotTargets << p.target;
        }
        QCOMPARE(gotModes, modes);
        QCOMPARE(gotTargets, targets);
    }

    void languageCodes() {
        QCOMPARE(iso639_3(QStringLiteral("es")), QStringLiteral("spa"));
        QCOMPARE(iso639_3(QStringLiteral("en")), QStringLiteral("eng"));
        QCOMPARE(iso639_3(QString()), QString());
    }

    void unknownMarks() {
        const QString answer = QStringLiteral("*Hola *amigo, la 5*3 casa #es @grande.");
        QCOMPARE(unknownWordCount(answer), 4);
        QCOMPARE(withoutUnknownMarks(answer), QStringLiteral("Hola amigo, la 5*3 casa es grande."));
    }

    // The real apertium pair installed by set-up: the direction that knows the words wins.
    void apertiumDetectsTheSource() {
        ApertiumTranslator t;
        if (t.pairs().isEmpty()) QSKIP("no apertium pair installed");
        QObject context;
        std::optional<TranslationOutcome> outcome;
        t.translate(QStringLiteral("La casa es grande."), QStringLiteral("en"), &context,
                    [&](TranslationOutcome o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY2(outcome->text, qPrintable(outcome->error));
        QVERIFY2(outcome->text->contains(QStringLiteral("house"), Qt::CaseInsensitive),
                 qPrintable(*outcome->text));
        QVERIFY(!outcome->text->contains(QLatin1Char('*')));

        outcome.reset();
        t.translate(QStringLiteral("The house is big."), QStringLiteral("es"), &context,
                    [&](TranslationOutcome o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY(outcome->text && outcome->text->contains(QStringLiteral("casa")));
    }

    void missingTargetAndMissingProgram() {
        ApertiumTranslator t;
        QObject context;
        std::optional<TranslationOutcome> outcome;
        t.translate(QStringLiteral("text"), QStringLiteral("ja"), &context,
                    [&](TranslationOutcome o) { outcome = o; });
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(!outcome->text);
        QVERIFY(!outcome->error.isEmpty());

        ApertiumTranslator missing;
        missing.setProgramForTesting(QStringLiteral("/nonexistent/apertium"));
        QVERIFY(missing.pairs().isEmpty());
    }

    void deletedContextGetsNothing() {
        ApertiumTranslator t;
        if (t.pairs().isEmpty()) QSKIP("no apertium pair installed");
        bool called = false;
        auto* context = new QObject;
        t.translate(QStringLiteral("The house."), QStringLiteral("es"), context,
                    [&](TranslationOutcome) { called = true; });
        delete context;
        QTest::qWait(1500); // the answer would have come: waits for the absence of the call
        QVERIFY(!called);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
