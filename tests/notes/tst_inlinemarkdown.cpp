// labels: unit
#include "notes/InlineMarkdown.h"

#include "support/TestEnvironment.h"

// Checks how a line of inline Markdown is split into a flat list of runs, each with its text,
// style flags and link target. A table pairs inputs with their expected runs, and both sides are
// turned into strings before they are compared. A last test feeds long unmatched input that must
// come back as plain text. The declaration here lets a list of runs travel through QVariant, which
// the table's columns need.
Q_DECLARE_METATYPE(QList<InlineRun>)

namespace {
InlineRun plain(const QString& t) {
    return {t, InlineRun::Plain, {}};
}
InlineRun styled(const QString& t, int style) {
    return {t, style, {}};
}
InlineRun linked(const QString& t, const QString& href, int style = InlineRun::Plain) {
    return {t, style, href};
}

// Comparing strings makes a failed check print the text, style number and href of the runs on both
// sides.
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
    void runs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<InlineRun>>("expected");
        const int em = InlineRun::Emphasis, strong = InlineRun::Strong, code = InlineRun::Code;
        QTest::newRow("plain keeps runs of spaces") << "a   b\tc" << QList{plain("a   b\tc")};
        QTest::newRow("emphasis") << "an *idea* here"
                                  << QList{plain("an "), styled("idea", em), plain(" here")};
        QTest::newRow("underscore emphasis") << "_x_" << QList{styled("x", em)};
        // An underscore inside a word opens nothing, unlike the one at a word's edge in the row
        // above.
        QTest::newRow("intraword underscore stays") << "snake_case_name" << QList{plain("snake_case_name")};
        QTest::newRow("strong") << "**bold** text" << QList{styled("bold", strong), plain(" text")};
        QTest::newRow("strong and emphasis") << "***both***" << QList{styled("both", em | strong)};
        // Runs don't nest: the inner strong text becomes a run of its own carrying both flags, and
        // the emphasis around it is split in two.
        QTest::newRow("nested") << "*a **b** c*"
                                << QList{styled("a ", em), styled("b", em | strong), styled(" c", em)};
        QTest::newRow("unmatched star") << "2 * 3 = 6" << QList{plain("2 * 3 = 6")};
        QTest::newRow("unclosed strong") << "**open" << QList{plain("**open")};
        QTest::newRow("code span") << "use `a*b*c` now"
                                   << QList{plain("use "), styled("a*b*c", code), plain(" now")};
        QTest::newRow("code span double ticks") << "``a ` b``" << QList{styled("a ` b", code)};
        // One space is taken off each end of the span, which is what lets a span begin or end with
        // a backtick.
        QTest::newRow("code span strips one space") << "` x `" << QList{styled("x", code)};
        QTest::newRow("unclosed backtick") << "a `b" << QList{plain("a `b")};
        QTest::newRow("code inside strong") << "**`x`**" << QList{styled("x", strong | code)};
        QTest::newRow("escapes") << "\\*not\\* \\[x\\] \\\\ \\a" << QList{plain("*not* [x] \\ \\a")};
        QTest::newRow("link") << "see [the docs](https://example.org/a_b) ok"
                              << QList{plain("see "), linked("the docs", "https://example.org/a_b"),
                                       plain(" ok")};
        QTest::newRow("link with title") << "[t](http://x.org \"T\")" << QList{linked("t", "http://x.org")};
        QTest::newRow("link angle target") << "[t](<a b>)" << QList{linked("t", "a b")};
        QTest::newRow("link balanced parens")
            << "[w](http://x.org/a_(b))" << QList{linked("w", "http://x.org/a_(b)")};
        QTest::newRow("link with strong text")
            << "[**b**](http://x.org)" << QList{linked("b", "http://x.org", strong)};
        // The inner link closes first and wins, so the outer brackets and their target fall back
        // to plain text.
        QTest::newRow("no link inside link")
            << "[a [b](http://in) c](http://out)"
            << QList{plain("[a "), linked("b", "http://in"), plain(" c](http://out)")};
        QTest::newRow("bracket without target") << "[p.3] and [x]" << QList{plain("[p.3] and [x]")};
        QTest::newRow("unclosed target") << "[a](http://x" << QList{plain("[a](http://x")};
        // The href is passed on whatever its scheme, so any limit on which targets may open
        // belongs to the code that uses the runs.
        QTest::newRow("file link kept as a link")
            << "[x](file:///etc/passwd)" << QList{linked("x", "file:///etc/passwd")};
        QTest::newRow("autolink") << "<https://example.org/?q=1&r=2>"
                                  << QList{linked("https://example.org/?q=1&r=2",
                                                  "https://example.org/?q=1&r=2")};
        // Only the href gains "mailto:"; the visible text stays as typed.
        QTest::newRow("email autolink")
            << "<me@example.org>" << QList{linked("me@example.org", "mailto:me@example.org")};
        QTest::newRow("raw html is text") << "<b>x</b> <img src=x onerror=alert(1)>"
                                          << QList{plain("<b>x</b> <img src=x onerror=alert(1)>")};
        QTest::newRow("entities stay text") << "&amp; &lt;" << QList{plain("&amp; &lt;")};
        QTest::newRow("image shows alt only")
            << "![alt text](http://x.org/i.png)" << QList{plain("alt text")};
        // The backticks pair up before the brackets are matched, so the "]" lies inside the code
        // span and can't close a link.
        QTest::newRow("code span wins over link")
            << "[a `](x)` b" << QList{plain("[a "), styled("](x)", code), plain(" b")};
        QTest::newRow("empty") << "" << QList<InlineRun>();
    }
    void runs() {
        QFETCH(QString, text);
        QFETCH(QList<InlineRun>, expected);
        const auto runs = parseInlineMarkdown(text);
        QCOMPARE(describe(runs), describe(expected));
    }

    // Long hostile lines finish (no quadratic blow-up on unmatched delimiters or brackets).
    void pathologicalInput() {
        // Stars that find no partner must be merged with the "a" into one run, not left as
        // thousands of pieces.
        const QString stars = QString(20000, QLatin1Char('*')) + QStringLiteral("a");
        QCOMPARE(parseInlineMarkdown(stars).size(), 1);
        QString brackets;
        for (int i = 0; i < 5000; ++i)
            brackets += QStringLiteral("[a");
        QCOMPARE(parseInlineMarkdown(brackets).first().text, brackets);
        // Openers of two kinds alternate and none is ever closed, 30000 characters in all. The
        // first run holding the whole text shows that the leftovers were merged.
        QString mixed;
        for (int i = 0; i < 5000; ++i)
            mixed += QStringLiteral("*a _b ");
        QCOMPARE(parseInlineMarkdown(mixed).first().text, mixed);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestInlineMarkdown)
#include "tst_inlinemarkdown.moc"
