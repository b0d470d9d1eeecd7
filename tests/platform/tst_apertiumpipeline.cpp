// The warm translation pipeline on the installed Apertium pair, and the source-language identifier.
#include "support/TestEnvironment.h"

#include "platform/ApertiumPipeline.h"
#include "platform/LanguageIdentifier.h"
#include "platform/Translation.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {
const QString modes = QStringLiteral("/usr/share/apertium/modes");

// A file that cannot be opened gives the same empty text as an empty file. initTestCase relies on
// this to tell that the language pair is absent.
QString modeText(const QString& mode) {
    QFile f(modes + QLatin1Char('/') + mode + QStringLiteral(".mode"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What the apertium command answers for the text, without unknown-word marks.
QString oneShot(const QString& mode, const QString& text) {
    // Starts a fresh process for each call, as the reference to compare the warm pipeline with. A
    // failed start or a run over 30 seconds gives whatever output has arrived, usually none, so
    // the comparison in the caller fails. The trimming drops the newline at the end, which the
    // pipeline's own answer must not have either.
    QProcess p;
    p.start(QStringLiteral("apertium"), {QStringLiteral("-u"), mode});
    p.write(text.toUtf8());
    // The command reads its input to the end, so without this it would wait for more until the
    // timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Turns the callback of translate into a return value: the translation, if there is one, then the
// error text. qWaitFor keeps the event loop running meanwhile, which the pipeline's processes need
// in order to deliver their output.
std::pair<std::optional<QString>, QString> run(ApertiumPipeline& pipeline, const QString& text) {
    std::optional<std::pair<std::optional<QString>, QString>> result;
    pipeline.translate(text, [&](std::optional<QString> t, QString e) { result = {t, e}; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 40000)) qWarning("no answer");
    // "none" differs from each error text the tests expect, so a missing answer cannot pass for an
    // expected failure.
    return result.value_or(std::pair<std::optional<QString>, QString>{std::nullopt, QStringLiteral("none")});
}
} // namespace

class TestApertiumPipeline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A skip here skips the whole class, also the tests that need no language pair.
        if (modeText(QStringLiteral("eng-spa")).isEmpty()) QSKIP("apertium-eng-spa is not installed");
    }

    void stagesOfAModeFile() {
        const auto stages = ApertiumPipeline::stagesFromMode(modeText(QStringLiteral("eng-spa")), false);
        QVERIFY(stages);
        // The check below looks at the last two stages, and restartAfterAKilledStage kills the one
        // at index 3, so the mode has to be long enough for both.
        QVERIFY(stages->size() > 5);
        for (const QStringList& stage : *stages) {
            // Item 0 is the program, and the flag comes directly after it. With -z a stage flushes
            // its output at a null character instead of waiting for the end of input, which lets
            // one process serve many requests.
            QCOMPARE(stage.at(1), QStringLiteral("-z"));
            // The mode file's placeholders must be filled in or dropped. On a string list,
            // contains compares whole arguments, not parts of them.
            QVERIFY(!stage.contains(QStringLiteral("$1")) && !stage.contains(QStringLiteral("$2")));
        }
        QVERIFY(stages->last().contains(QStringLiteral("-p")));
        // The generator is the second to last stage, before the post-generator with -p. The flag
        // of stagesFromMode decides its option: false gives -n, true gives -g.
        QVERIFY(stages->at(stages->size() - 2).contains(QStringLiteral("-n"))); // no unknown-word marks
        const auto marked = ApertiumPipeline::stagesFromMode(modeText(QStringLiteral("eng-spa")), true);
        QVERIFY(marked->at(marked->size() - 2).contains(QStringLiteral("-g")));
    }

    void refusedModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("command list") << "lt-proc a.bin; rm -rf ~";
        QTest::newRow("substitution") << "lt-proc $(whoami)";
        QTest::newRow("backticks") << "lt-proc `id`";
        QTest::newRow("redirection") << "lt-proc a.bin > /tmp/x";
        QTest::newRow("other variable") << "lt-proc $HOME/a.bin";
        QTest::newRow("unclosed quote") << "lt-proc 'a.bin";
        QTest::newRow("empty stage") << "lt-proc a.bin | | lt-proc b.bin";
        QTest::newRow("stage of only the output variable") << "lt-proc a.bin | $2";
        QTest::newRow("only the output variable") << "$2";
        QTest::newRow("stage of only the marks variable") << "$1 | lt-proc a.bin";
    }
    void refusedModes() {
        QFETCH(QString, mode);
        QVERIFY(!ApertiumPipeline::stagesFromMode(mode, false));
    }

    // A name needs two or three parts joined by dashes, and a part may carry a variant after an
    // underscore.
    void modeNames_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("valid");
        QTest::newRow("pair") << "eng-spa" << true;
        QTest::newRow("variant") << "spa-eng_US" << true;
        QTest::newRow("three parts") << "eng-spa-anmor" << true;
        QTest::newRow("one part") << "eng" << false;
        // Given to the apertium command, this would be read as an option, as the -u in oneShot is.
        QTest::newRow("option") << "-u" << false;
        // Joined to the modes folder as modeText does it, this name would lead out of that folder.
        QTest::newRow("path") << "../eng-spa" << false;
        QTest::newRow("space") << "eng-spa x" << false;
    }
    void modeNames() {
        QFETCH(QString, mode);
        QFETCH(bool, valid);
        QCOMPARE(isValidModeName(mode), valid);
    }

    void streamFormat() {
        // Holds the characters that have a meaning in the Apertium stream, together with a line
        // break and a tab.
        const QString text = QStringLiteral("a [b] \\ c ^d$ e/f @g <h> {i} ~j\nline two\ttab");
        const QString stream = ApertiumPipeline::deformat(text);
        QVERIFY(stream.endsWith(QStringLiteral("[]")));
        // A bracket in the text is escaped, since a bare one would open or close a blank.
        QVERIFY(stream.contains(QStringLiteral("\\[b\\]")));
        // The line break travels inside a blank, which the stages pass through untranslated.
        QVERIFY(stream.contains(QStringLiteral("[\n]")));
        // The way back has to undo everything, including the empty blank added at the end.
        QCOMPARE(ApertiumPipeline::reformat(stream), text);
    }

    // One pipeline serves request after request with the same processes, and answers as the apertium
    // command does.
    void warmReuse() {
        ApertiumPipeline pipeline(
            *ApertiumPipeline::stagesFromMode(modeText(QStringLiteral("eng-spa")), false));
        const QStringList sentences{
            QStringLiteral("The cat is here."),
            QStringLiteral("Chlorophyll absorbs red and blue light.\nPlants are green."),
            QStringLiteral("Brackets [like these] and a/b stay.")};
        QList<qint64> ids;
        for (const QString& s : sentences) {
            const auto [text, error] = run(pipeline, s);
            QVERIFY2(text, qPrintable(error));
            QCOMPARE(*text, oneShot(QStringLiteral("eng-spa"), s));
            // The ids are kept after the first answer, so the comparison below says nothing in the
            // first round. In the second and third it shows that no process was replaced.
            if (ids.isEmpty()) ids = pipeline.processIds();
            QCOMPARE(pipeline.processIds(), ids);
        }
        QVERIFY(pipeline.isRunning());
    }

    // Unknown words come through unmarked, also inside a mixed token.
    void noUnknownWordMarks() {
        ApertiumPipeline pipeline(
            *ApertiumPipeline::stagesFromMode(modeText(QStringLiteral("eng-spa")), false));
        const auto [text, error] =
            run(pipeline, QStringLiteral("The code 6DD3DB08 opens the xyzzyqwe door."));
        QVERIFY2(text, qPrintable(error));
        // Apertium marks a word with * when the analyser does not know it, @ when the bilingual
        // dictionary lacks it and # when it cannot be generated.
        QVERIFY2(!text->contains(u'*') && !text->contains(u'#') && !text->contains(u'@'), qPrintable(*text));
        QVERIFY(text->contains(QStringLiteral("6DD3DB08")));
        QVERIFY(text->contains(QStringLiteral("xyzzyqwe")));
    }

    // Whether the process has ended (gone, or a zombie not yet reaped).
    static bool exited(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }

    // A stage that dies is started again for the request in hand.
    void restartAfterAKilledStage() {
        ApertiumPipeline pipeline(
            *ApertiumPipeline::stagesFromMode(modeText(QStringLiteral("eng-spa")), false));
        QVERIFY(run(pipeline, QStringLiteral("Good morning.")).first);
        const QList<qint64> before = pipeline.processIds();
        ::kill(pid_t(before.at(3)), SIGKILL);
        QTRY_VERIFY(exited(before.at(3)));
        const auto [text, error] = run(pipeline, QStringLiteral("The house is big."));
        QVERIFY2(text, qPrintable(error));
        QCOMPARE(*text, oneShot(QStringLiteral("eng-spa"), QStringLiteral("The house is big.")));
        QVERIFY(pipeline.processIds() != before);
    }

    void failedStageReportsItsCause_data() {
        QTest::addColumn<QStringList>("stage");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing program")
            << QStringList{"quillmere-no-such-program", "-z"} << "The translation service is not installed.";
        QTest::newRow("a stage that always dies")
            << QStringList{"false"} << "The translation stopped unexpectedly.";
    }
    void failedStageReportsItsCause() {
        QFETCH(QStringList, stage);
        QFETCH(QString, error);
        ApertiumPipeline pipeline({stage});
        const auto [text, got] = run(pipeline, QStringLiteral("Hello."));
        QVERIFY(!text);
        QCOMPARE(got, error);
    }

    void slowStageTimesOut() {
        ApertiumPipeline pipeline({{QStringLiteral("sleep"), QStringLiteral("60")}});
        pipeline.setTimeoutForTesting(200);
        const auto [text, error] = run(pipeline, QStringLiteral("Hello."));
        QVERIFY(!text);
        QCOMPARE(error, QStringLiteral("The translation took too long."));
    }

    void languageIdentification_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language"); // empty: no answer
        QTest::newRow("English") << "The plants use the energy of light to make sugar out of water and air."
                                 << "eng";
        QTest::newRow("Spanish") << "Las plantas usan la energía de la luz para hacer azúcar con agua y aire."
                                 << "spa";
        // A Spanish word, but too little text for an answer.
        QTest::newRow("short") << "Hola"
                               << "";
        // Long enough, but without letters there is no language to find.
        QTest::newRow("digits") << "1234567890 1234567890 1234567890"
                                << "";
    }
    void languageIdentification() {
        QFETCH(QString, text);
        QFETCH(QString, language);
        const LanguageIdentifier identifier({QStringLiteral("eng"), QStringLiteral("spa")});
        if (!identifier.isUsable()) QSKIP("the language models of libexttextcat are not installed");
        const auto found = identifier.identify(text);
        // No answer becomes an empty string here, which is what the last two rows expect.
        QCOMPARE(found.value_or(QString()), language);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestApertiumPipeline)
#include "tst_apertiumpipeline.moc"
