// labels: unit
#include "notes/InlineMarkdown.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Checks the runs that parseInlineMarkdown() makes of one line of text, in three ways:
// hand-written rows, a fixture of CommonMark examples and very long repetitive lines. The first
// two turn the parsed and the expected runs into strings with describe() and compare those, so
// text, style, target and the borders between runs all count. The third joins the text of the runs
// and counts the linked ones. Declaring the metatype lets a list of runs travel through a test
// data column.
Q_DECLARE_METATYPE(QList<InlineRun>)

namespace {
InlineRun plain(const QString& t) {
    return {t, InlineRun::Plain, {}};
}
// The style is a set of bits, so a caller can pass a combination such as em | strong.
InlineRun styled(const QString& t, int style) {
    return {t, style, {}};
}
// The shown text and the target are separate arguments because they may differ: an email autolink
// shows the bare address and targets "mailto:" plus that address.
InlineRun linked(const QString& t, const QString& href, int style = InlineRun::Plain) {
    return {t, style, href};
}

// Writes each run as {text|style|href}, with the style as a number. One run "ab" and two runs "a"
// and "b" give different strings, so wrongly split or merged runs are noticed.
QString describe(const QList<InlineRun>& runs) {
    QStringList parts;
    for (const auto& r : runs)
        parts << QStringLiteral("{%1|%2|%3}").arg(r.text).arg(r.style).arg(r.href);
    return parts.join(QLatin1Char(' '));
}
} // namespace

class TestInlineMarkdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Neighbouring text of the same style and target is expected as one run. A delimiter that
    // turns out to be plain text must therefore be merged back: "2 * 3 = 6" is one run, not three.
    void inlineMarkdownParsesToStyledRuns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<InlineRun>>("expected");
        const int em = InlineRun::Emphasis, strong = InlineRun::Strong, code = InlineRun::Code;
        QTest::newRow("plain keeps runs of spaces") << "a   b\tc" << QList{plain("a   b\tc")};
        QTest::newRow("emphasis") << "an *idea* here"
                                  << QList{plain("an "), styled("idea", em), plain(" here")};
        QTest::newRow("underscore emphasis") << "_x_" << QList{styled("x", em)};
        // An underscore between letters neither opens nor closes emphasis, so identifiers keep
        // their shape.
        QTest::newRow("intraword underscore stays") << "snake_case_name" << QList{plain("snake_case_name")};
        QTest::newRow("strong") << "**bold** text" << QList{styled("bold", strong), plain(" text")};
        QTest::newRow("strong and emphasis") << "***both***" << QList{styled("both", em | strong)};
        // Styles add up with nesting: "b" carries both bits, and the text on either side of it
        // keeps just the outer one.
        QTest::newRow("nested") << "*a **b** c*"
                                << QList{styled("a ", em), styled("b", em | strong), styled(" c", em)};
        QTest::newRow("unmatched star") << "2 * 3 = 6" << QList{plain("2 * 3 = 6")};
        QTest::newRow("unclosed strong") << "**open" << QList{plain("**open")};
        QTest::newRow("code span") << "use `a*b*c` now"
                                   << QList{plain("use "), styled("a*b*c", code), plain(" now")};
        // A span closes at a run of as many backticks as opened it, so the single one inside is
        // content.
        QTest::newRow("code span double ticks") << "``a ` b``" << QList{styled("a ` b", code)};
        // One space is taken off at both ends, which is how a span can begin or end with a
        // backtick.
        QTest::newRow("code span strips one space") << "` x `" << QList{styled("x", code)};
        QTest::newRow("unclosed backtick") << "a `b" << QList{plain("a `b")};
        QTest::newRow("code inside strong") << "**`x`**" << QList{styled("x", strong | code)};
        // A backslash escapes punctuation and vanishes; before a letter it is ordinary text, so
        // "\a" keeps it.
        QTest::newRow("escapes") << "\\*not\\* \\[x\\] \\\\ \\a" << QList{plain("*not* [x] \\ \\a")};
        QTest::newRow("link") << "see [the docs](https://example.org/a_b) ok"
                              << QList{plain("see "), linked("the docs", "https://example.org/a_b"),
                                       plain(" ok")};
        QTest::newRow("link with title") << "[t](http://x.org \"T\")" << QList{linked("t", "http://x.org")};
        QTest::newRow("link angle target") << "[t](<a b>)" << QList{linked("t", "a b")};
        // Parentheses are counted inside a target: the first ")" closes the inner "(", and the
        // second ends the link.
        QTest::newRow("link balanced parens")
            << "[w](http://x.org/a_(b))" << QList{linked("w", "http://x.org/a_(b)")};
        QTest::newRow("link with strong text")
            << "[**b**](http://x.org)" << QList{linked("b", "http://x.org", strong)};
        // Links do not nest. The inner one wins, and the outer brackets and target fall back to
        // text.
        QTest::newRow("no link inside link")
            << "[a [b](http://in) c](http://out)"
            << QList{plain("[a "), linked("b", "http://in"), plain(" c](http://out)")};
        // A bracket with no target after it stays as typed, which keeps tokens such as "[p.3]"
        // readable.
        QTest::newRow("bracket without target") << "[p.3] and [x]" << QList{plain("[p.3] and [x]")};
        QTest::newRow("unclosed target") << "[a](http://x" << QList{plain("[a](http://x")};
        // The parser passes a target on whatever its scheme, so a caller that opens links has to
        // decide which ones to accept.
        QTest::newRow("file link kept as a link")
            << "[x](file:///etc/passwd)" << QList{linked("x", "file:///etc/passwd")};
        QTest::newRow("autolink") << "<https://example.org/?q=1&r=2>"
                                  << QList{linked("https://example.org/?q=1&r=2",
                                                  "https://example.org/?q=1&r=2")};
        QTest::newRow("email autolink")
            << "<me@example.org>" << QList{linked("me@example.org", "mailto:me@example.org")};
        QTest::newRow("raw html is text") << "<b>x</b> <img src=x onerror=alert(1)>"
                                          << QList{plain("<b>x</b> <img src=x onerror=alert(1)>")};
        // The last entity decodes to a no-break space, U+00A0, not to an ordinary one.
        QTest::newRow("named entities") << "&amp; &lt; &copy; &nbsp;x" << QList{plain(u"& < © \u00a0x"_qs)};
        QTest::newRow("entity of two characters") << "&ngE;" << QList{plain(u"\u2267\u0338"_qs)};
        QTest::newRow("decimal and hex entities")
            << "&#35; &#8212; &#X22; &#x1F600;" << QList{plain(u"# \u2014 \" \U0001F600"_qs)};
        QTest::newRow("null and out-of-range code points")
            << "&#0; &#x110000; &#xD800;" << QList{plain(u"\ufffd \ufffd \ufffd"_qs)};
        // The reasons differ: no semicolon, an unknown name, no digits, too many digits, hex
        // digits without the "x", and a space after the ampersand.
        QTest::newRow("invalid entities stay as typed")
            << "&nbsp &x; &#; &#87654321; &#abcdef; &MadeUpName; & amp;"
            << QList{plain("&nbsp &x; &#; &#87654321; &#abcdef; &MadeUpName; & amp;")};
        // Delimiters are found before references are decoded, so a star written as a reference
        // cannot start emphasis.
        QTest::newRow("decoded star is no delimiter") << "&#42;a&#42;" << QList{plain("*a*")};
        QTest::newRow("entity in a link target")
            << "[a](http://x.org/?a&amp;b)" << QList{linked("a", "http://x.org/?a&b")};
        QTest::newRow("entity in code stays") << "`&amp;`" << QList{styled("&amp;", code)};
        // References are decoded in a bracketed link's target, as in the row before last, but not
        // in an autolink or a code span.
        QTest::newRow("entity in an autolink stays")
            << "<http://x.org/?a&amp;b>" << QList{linked("http://x.org/?a&amp;b", "http://x.org/?a&amp;b")};
        QTest::newRow("image shows alt only")
            << "![alt text](http://x.org/i.png)" << QList{plain("alt text")};
        // Code spans bind tighter than brackets: the "]" lies inside the span and cannot close the
        // "[" before it.
        QTest::newRow("code span wins over link")
            << "[a `](x)` b" << QList{plain("[a "), styled("](x)", code), plain(" b")};
        // An empty line gives no runs at all, not one run with empty text.
        QTest::newRow("empty") << "" << QList<InlineRun>();
    }
    void inlineMarkdownParsesToStyledRuns() {
        QFETCH(QString, text);
        QFETCH(QList<InlineRun>, expected);
        const auto runs = parseInlineMarkdown(text);
        QCOMPARE(describe(runs), describe(expected));
    }

    // CommonMark's examples of the inline constructs that lie within one line, against the runs cmark
    // renders for them (tools/commonmark-inline-examples); the ones rendered otherwise are listed.
    void commonMarkExamples() {
        QFile file(QStringLiteral(QUILLMERE_FIXTURES "/markdown/commonmark-inline.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray examples = QJsonDocument::fromJson(file.readAll()).object().value("examples").toArray();
        QList<int> differing;
        int compared = 0;
        for (const QJsonValue& value : examples) {
            const QJsonObject example = value.toObject();
            if (!example.value("runs").isArray()) continue; // raw HTML, shown as typed here
            QList<InlineRun> expected;
            for (const QJsonValue& run : example.value("runs").toArray()) {
                const QJsonArray r = run.toArray();
                // The fixture stores a run as [text, style, href], so its style numbers depend on
                // the bit values of InlineRun. Changing those means regenerating the fixture.
                expected.append({r[0].toString(), r[1].toInt(), r[2].toString()});
            }
            ++compared;
            const QString markdown = example.value("markdown").toString();
            // Differences are collected and logged instead of failing at the first, so one run of
            // the test names them all.
            if (describe(parseInlineMarkdown(markdown)) != describe(expected)) {
                differing.append(example.value("example").toInt());
                qInfo("%d: %s", example.value("example").toInt(), qPrintable(markdown));
            }
        }
        // Skipped examples are not counted, so a fixture with too few comparable ones fails here.
        QVERIFY(compared > 200);
        // 502: "[link](foo%20b&auml;)": the fixture reads cmark's percent-encoded target back, so the
        // target's own "%20" comes out as a space there; here it stays as written.
        QCOMPARE(differing, QList<int>({502}));
    }

    // Long hostile lines come out as the text they are (or the few links they hold); the time they take
    // against plain text is measured by bench_inline_markdown.
    void hostileLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("links");
        const auto repeat = [](const QString& piece, int n) { return piece.repeated(n); };
        QTest::newRow("stars") << QString(20000, QLatin1Char('*')) + "a" << QString(20000, QLatin1Char('*')) + "a"
                               << 0;
        QTest::newRow("unclosed brackets") << repeat("[a", 5000) << repeat("[a", 5000) << 0;
        QTest::newRow("unmatched stars and underscores")
            << repeat("*a _b ", 5000) << repeat("*a _b ", 5000) << 0;
        QTest::newRow("closers without openers") << repeat("a* b_ ", 5000) << repeat("a* b_ ", 5000) << 0;
        QTest::newRow("less-than signs") << QString(50000, QLatin1Char('<')) << QString(50000, QLatin1Char('<'))
                                         << 0;
        QTest::newRow("unclosed autolinks") << repeat("<a:b", 10000) << repeat("<a:b", 10000) << 0;
        QTest::newRow("empty link openings") << repeat("[](", 10000) << repeat("[](", 10000) << 0;
        QTest::newRow("unclosed link targets") << repeat("[a](b", 10000) << repeat("[a](b", 10000) << 0;
        QTest::newRow("unclosed angle targets") << repeat("[a](<b", 10000) << repeat("[a](<b", 10000) << 0;
        QTest::newRow("unclosed titles") << repeat("[a](b \"", 2000) + repeat("[a](b '", 2000)
                                         << repeat("[a](b \"", 2000) + repeat("[a](b '", 2000) << 0;
        QTest::newRow("unclosed parenthesized titles")
            << repeat("[a](b (", 10000) << repeat("[a](b (", 10000) << 0;
        // No target is closed here, so the text comes back, but each "\(" is still an escape and
        // loses its backslash.
        QTest::newRow("escaped parentheses in targets")
            << repeat("[a](b\\(", 10000) << repeat("[a](b(", 10000) << 0;
        // The 10000 links share one target and style, so their text merges into a single run, and
        // the count is 1.
        QTest::newRow("links under open brackets")
            << QString(10000, QLatin1Char('[')) + repeat("[a](b)", 10000)
            << QString(10000, QLatin1Char('[')) + repeat("a", 10000) << 1; // one merged run
        QString ticks;
        // Adds runs of 1, 2, 3 and more backticks with an "a" after each, up to a run of 315,
        // where the length reaches 50085. No two runs are equally long, so none closes another and
        // the whole line is text.
        for (int n = 1; ticks.size() < 50000; ++n)
            ticks += QString(n, QLatin1Char('`')) + QLatin1Char('a');
        QTest::newRow("backtick runs of every length") << ticks << ticks << 0;
        QTest::newRow("character references") << repeat("&#", 10000) + repeat("&a", 10000)
                                              << repeat("&#", 10000) + repeat("&a", 10000) << 0;
    }
    void hostileLines() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QFETCH(int, links);
        QString text;
        int linkRuns = 0;
        for (const InlineRun& run : parseInlineMarkdown(line)) {
            text += run.text;
            // Counts runs, not links in the source: neighbouring links with the same target count
            // once.
            if (!run.href.isEmpty()) ++linkRuns;
        }
        QCOMPARE(text, shown);
        QCOMPARE(linkRuns, links);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestInlineMarkdown)
#include "tst_inlinemarkdown.moc"
