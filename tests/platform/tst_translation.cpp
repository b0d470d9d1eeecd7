// labels: unit
#include "platform/Translation.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks the text helpers around apertium on fixed strings, then drives ApertiumTranslator against
// the installed program or a shell script put in its place. A translation is asked for with a text
// and a target language but no source. The answer reaches a callback that stores it in a local
// optional, and the case runs the event loop until that is filled. Cases that need a real pair
// look through pairs() first and skip when it is not there. The class has no fields, so the cases
// can run in any order.
class TranslationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeListingParsesPairsAndTargets_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QStringList>("targets");
        // The mode keeps its full name, while the target drops the variant: spa-eng_US gives eng,
        // so eng stands twice in the targets.
        QTest::newRow("pairs and a variant")
            << QStringLiteral("  eng-spa\n  spa-eng\n  spa-eng_US\n")
            << QStringList{"eng-spa", "spa-eng", "spa-eng_US"} << QStringList{"spa", "eng", "eng"};
        // Neither a line of prose nor a lone hyphen, which has nothing on either side of it, may
        // turn into a pair.
        QTest::newRow("noise is skipped") << QStringLiteral("Error: something\n eng-cat \n-\n")
                                          << QStringList{"eng-cat"} << QStringList{"cat"};
        // Only the codes are converted, not the mode: eo-en stays as listed and its target en
        // becomes eng. The name with a third part, en-eo-bytecode, yields no pair.
        QTest::newRow("two-letter pairs read as ISO 639-3")
            << QStringLiteral("  eo-en\n  en-eo\n  en-eo-bytecode\n  fr-es\n")
            << QStringList{"eo-en", "en-eo", "fr-es"} << QStringList{"eng", "epo", "spa"};
        QTest::newRow("empty") << QString() << QStringList{} << QStringList{};
    }
    void modeListingParsesPairsAndTargets() {
        QFETCH(QString, listing);
        QFETCH(QStringList, modes);
        QFETCH(QStringList, targets);
        QStringList gotModes, gotTargets;
        // Both lists are filled in step, so the comparisons below also check the order of the
        // listing and that each target belongs to its mode.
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
        QCOMPARE(iso639_3(QStringLiteral("eo")), QStringLiteral("epo"));
        QCOMPARE(iso639_3(QStringLiteral("fr")), QStringLiteral("fra")); // as apertium names it, not "fre"
        // An empty code stays empty instead of becoming some default language.
        QCOMPARE(iso639_3(QString()), QString());
    }

    // A mark counts only at the start of a word: *Hola, *amigo, #es and @grande make 4, while the
    // star inside 5*3 is neither counted nor removed.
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
        // A failed check returns from the slot, so the dereferences below are reached only when
        // there is a text.
        QVERIFY2(outcome->text, qPrintable(outcome->error));
        QVERIFY2(outcome->text->contains(QStringLiteral("house"), Qt::CaseInsensitive),
                 qPrintable(*outcome->text));
        QVERIFY(!outcome->text->contains(QLatin1Char('*')));

        // Without the reset the next wait would end at once on the first answer, and the Spanish
        // check would read English text.
        outcome.reset();
        t.translate(QStringLiteral("The house is big."), QStringLiteral("es"), &context,
                    [&](TranslationOutcome o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY(outcome->text && outcome->text->contains(QStringLiteral("casa")));
    }

    // Debian's two-letter pair (apertium-eo-en) translates both ways.
    void twoLetterPairTranslates_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("into Esperanto") << "en-eo"
                                        << "The house is big."
                                        << "eo"
                                        << "domo";
        QTest::newRow("from Esperanto") << "eo-en"
                                        << "La domo estas granda kaj bela."
                                        << "en"
                                        << "house";
    }
    void twoLetterPairTranslates() {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        ApertiumTranslator t;
        // Compared with the mode as apertium lists it, en-eo, not with three-letter codes. Each
        // row looks for its own direction, so one can be skipped while the other runs.
        bool installed = false;
        for (const TranslationPair& p : t.pairs())
            installed = installed || p.mode == mode;
        if (!installed) QSKIP("apertium-eo-en is not installed");
        QObject context;
        std::optional<TranslationOutcome> outcome;
        t.translate(text, target, &context, [&](TranslationOutcome o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY2(outcome->text, qPrintable(outcome->error));
        QVERIFY2(outcome->text->contains(expected, Qt::CaseInsensitive), qPrintable(*outcome->text));
    }

    // A pair installed while the app runs is listed the next time.
    void pairsInstalledLaterAreListed() {
        QTemporaryDir dir;
        const QString listing = dir.filePath(QStringLiteral("listing"));
        const QString program = dir.filePath(QStringLiteral("apertium"));
        QDir().mkpath(dir.filePath(QStringLiteral("modes")));
        // True only when the file opened and took every byte. Opening for writing empties an older
        // file, and f closes on return, so the content is on file before the script is run.
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QVERIFY(write(listing, "  spa-eng\n"));
        // Stands in for apertium: whatever its arguments, it prints the listing file that lies
        // beside it, so rewriting that file changes the pairs on offer.
        QVERIFY(write(program, "#!/bin/sh\ncat \"$(dirname \"$0\")/listing\"\n"));
        // A newly written file is not executable, and the script could not be started without
        // this.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ApertiumTranslator t;
        t.setProgramForTesting(program);
        t.setModesFolderForTesting(dir.filePath(QStringLiteral("modes")));
        QCOMPARE(t.pairs().size(), 1);
        // A second call must give the same single pair, not add the listing to it again.
        QCOMPARE(t.pairs().size(), 1);
        // Rewritten before the mode file appears, so that a listing read because of that file
        // already holds both pairs.
        QVERIFY(write(listing, "  spa-eng\n  eo-en\n"));
        QVERIFY(
            write(dir.filePath(QStringLiteral("modes/eo-en.mode")), "lt-proc x\n")); // what installing adds
        // Asked again while events run, since the new pair need not show on the very first call.
        QTRY_COMPARE(t.pairs().size(), 2);
        QCOMPARE(t.pairs().last().source, QStringLiteral("epo"));
    }

    // A failure must still call back, with no text and a message that is not empty. There is no
    // skip here: the case expects this both with no pair installed and with none that leads to ja.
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
        // A program that cannot be started gives an empty list, the same result the other cases
        // take as a reason to skip.
        QVERIFY(missing.pairs().isEmpty());
    }

    void deletedContextGetsNothing() {
        ApertiumTranslator t;
        if (t.pairs().isEmpty()) QSKIP("no apertium pair installed");
        bool called = false;
        // On the heap so that it can be deleted while the translator lives on, which leaves the
        // context as the only thing that can stop the call.
        auto* context = new QObject;
        t.translate(QStringLiteral("The house."), QStringLiteral("es"), context,
                    [&](TranslationOutcome) { called = true; });
        // Deleted before the event loop runs again, so the request is still open at this point.
        delete context;
        QTest::qWait(1500); // the answer would have come: waits for the absence of the call
        QVERIFY(!called);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
