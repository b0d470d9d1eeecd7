// labels: unit
#include "model/NotesFormat.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using OptAnchor = std::optional<Anchor>;
// Lets a QVariant hold the optional anchor, which is how addColumn() and QFETCH pass it from a row
// to the test.
Q_DECLARE_METATYPE(OptAnchor)

class TestNotesFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The writers run while the rows are being built; the test slot merely compares the two
    // finished strings.
    void writersProduceNoteText_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        // Pages are counted from 0 in the anchor and from 1 in the text, so page 2 is written as
        // p.3.
        QTest::newRow("anchor page") << NotesFormat::anchorInsertion(Anchor::page(2)) << "[p.3] ";
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds; minutes and seconds get two digits
        // after an hour. Below one hour the hour is left out, as with 65 seconds, written 1:05
        // further down.
        QTest::newRow("anchor time") << NotesFormat::anchorInsertion(Anchor::time(3725)) << "[1:02:05] ";
        // The fraction becomes a whole percentage, here 25.5 rounded up to 26.
        QTest::newRow("anchor scroll") << NotesFormat::anchorInsertion(Anchor::scroll(0.255)) << "[26%] ";
        // The first argument is the text already in the notes. Empty notes get no line break in
        // front; otherwise one is added, whether or not the text ends in a break, so "text\n" is
        // followed by a blank line.
        QTest::newRow("snip into empty notes")
            << NotesFormat::snipLine({}, "A.png", Anchor::page(0)) << "![Snip](assets/A.png) [p.1]\n";
        QTest::newRow("snip after a line without break")
            << NotesFormat::snipLine("text", "A.png", std::nullopt) << "\n![Snip](assets/A.png)\n";
        QTest::newRow("snip after a line break") << NotesFormat::snipLine("text\n", "A.png", Anchor::time(65))
                                                 << "\n![Snip](assets/A.png) [1:05]\n";
        // The text is not trimmed: its indent stays, and its own final break plus the one added
        // before the closing fence leave a blank line.
        QTest::newRow("ocr block keeps the text")
            << NotesFormat::ocrBlock("  line 1\nline 2\n") << "\n```\n  line 1\nline 2\n\n```\n";
        // A line break in the highlight becomes a blank, which keeps the quote on a single "> "
        // line.
        QTest::newRow("quote joins lines")
            << NotesFormat::highlightQuote("one\ntwo", Anchor::page(9)) << "\n> one two [p.10]\n";
        QTest::newRow("quote without position")
            << NotesFormat::highlightQuote("text", std::nullopt) << "\n> text\n";
        // Blanks and breaks around the takeaway are trimmed, and a blank line closes the quote so
        // that the notes after it don't run into it.
        QTest::newRow("takeaway") << NotesFormat::takeawayLine("Mar 5, 2026", "  Learned it \n")
                                  << "> **Takeaway (Mar 5, 2026):** Learned it\n\n";
        QTest::newRow("blank takeaway writes nothing")
            << NotesFormat::takeawayLine("Mar 5, 2026", " \n\t") << "";
        // Each further line gets its own "> ", an empty one a bare ">" with no blank behind it.
        // "\r\n" counts as one break, so "three\r\nfour" gives two lines.
        QTest::newRow("later takeaway lines stay in the quote")
            << NotesFormat::takeawayLine("Mar 5, 2026", "one\ntwo\n\nthree\r\nfour")
            << "> **Takeaway (Mar 5, 2026):** one\n> two\n>\n> three\n> four\n\n";
        QTest::newRow("takeaway goes first") << NotesFormat::prependTakeaway("old", "Dec 19, 2026", "new")
                                             << "> **Takeaway (Dec 19, 2026):** new\n\nold";
        QTest::newRow("blank takeaway keeps notes")
            << NotesFormat::prependTakeaway("old", "Dec 19, 2026", " ") << "old";
    }
    void writersProduceNoteText() {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(written, expected);
    }

    // Every token a writer produces reads back as the same anchor.
    void writtenTokensMatchTheGrammar_data() {
        QTest::addColumn<OptAnchor>("anchor");
        QTest::newRow("page 0") << OptAnchor(Anchor::page(0));
        QTest::newRow("page 99") << OptAnchor(Anchor::page(99));
        QTest::newRow("time 0") << OptAnchor(Anchor::time(0));
        // 3599 seconds is the last time written without hours; the next row, 36000, needs two
        // digits for them.
        QTest::newRow("time 59:59") << OptAnchor(Anchor::time(3599));
        QTest::newRow("time 10h") << OptAnchor(Anchor::time(36000));
        // The two ends of the scroll range, 0 and 100 percent.
        QTest::newRow("scroll 0") << OptAnchor(Anchor::scroll(0));
        QTest::newRow("scroll 1") << OptAnchor(Anchor::scroll(1));
    }
    void writtenTokensMatchTheGrammar() {
        QFETCH(OptAnchor, anchor);
        // The three writers put the token in different surroundings: after an image link, at the
        // end of a quote and alone with a blank behind it. Each row holds an anchor, so it can be
        // dereferenced.
        for (const QString& text :
             {NotesFormat::snipLine("x", "A.png", anchor), NotesFormat::highlightQuote("q", anchor),
              NotesFormat::anchorInsertion(*anchor)}) {
            const auto m = Anchor::tokenRegex().match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const auto read = Anchor::fromMatch(m, text);
            QVERIFY(read);
            // Labels are compared and not anchors, since the text carries just the rounded value:
            // 0.255 written as 26% can't be read back as 0.255.
            QCOMPARE(read->label(), anchor->label());
        }
    }

    void removeSnipLines_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("written line") << "a\n![Snip](assets/A.png) [p.1]\nb"
                                      << "A.png"
                                      << "a\nb";
        // What counts is "(assets/A.png)" anywhere in a line, so lines the user has rewritten go
        // too, as whole lines with their breaks.
        QTest::newRow("edited lines too") << "x (assets/A.png) y\nkeep\n![mine](assets/A.png)"
                                          << "A.png"
                                          << "keep";
        // AB.png stays because the closing parenthesis has to follow the name directly.
        QTest::newRow("other snips stay")
            << "![Snip](assets/A.png)\n![Snip](assets/AB.png)\n![Snip](assets/B.png)"
            << "A.png"
            << "![Snip](assets/AB.png)\n![Snip](assets/B.png)";
        QTest::newRow("without assets stays") << "![Snip](A.png)"
                                              << "A.png"
                                              << "![Snip](A.png)";
        // Four breaks make five lines; without the snip line four are left, joined by three
        // breaks.
        QTest::newRow("blank lines kept") << "\n\n![Snip](assets/A.png)\n\n"
                                          << "A.png"
                                          << "\n\n\n";
        QTest::newRow("empty name removes nothing") << "(assets/)"
                                                    << ""
                                                    << "(assets/)";
        // The dot in "A.B" is taken literally; read as a pattern, it would remove the AxB line as
        // well.
        QTest::newRow("name is not a pattern") << "(assets/AxB)\n(assets/A.B)"
                                               << "A.B"
                                               << "(assets/AxB)";
    }
    void removeSnipLines() {
        QFETCH(QString, notes);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        QCOMPARE(NotesFormat::removeSnipLines(notes, fileName), expected);
    }

    // The editor's pattern accepts more than the preview's: it also matches without "assets/", in
    // the middle of a line and with an empty name.
    void snipLinePatterns_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("editorFile"); // "-" for no match
        QTest::addColumn<QString>("previewFile");
        QTest::addColumn<QString>("caption");
        QTest::newRow("written") << "![Snip](assets/A.png) [p.3]"
                                 << "A.png"
                                 << "A.png"
                                 << "[p.3]";
        QTest::newRow("no assets") << "![Snip](A.png)"
                                   << "A.png"
                                   << "-"
                                   << "";
        QTest::newRow("mid-line") << "see ![x](assets/A.png)"
                                  << "A.png"
                                  << "-"
                                  << "";
        // The editor matches here and captures an empty name, which is why "-" and not an empty
        // string marks a missing match.
        QTest::newRow("empty name") << "![x](assets/)"
                                    << ""
                                    << "-"
                                    << "";
        // Both patterns hand the name over as written, with its "../" parts. A match therefore
        // doesn't mean that the name is a plain file name.
        QTest::newRow("hostile") << "![x](assets/../../../../dev/zero)"
                                 << "../../../../dev/zero"
                                 << "../../../../dev/zero"
                                 << "";
    }
    void snipLinePatterns() {
        QFETCH(QString, line);
        QFETCH(QString, editorFile);
        QFETCH(QString, previewFile);
        QFETCH(QString, caption);
        const auto e = NotesFormat::editorSnipLineRegex().match(line);
        // The file name is group 2 in the editor's pattern but group 1 in the preview's, where
        // group 2 is the caption. New groups in either pattern would shift these numbers.
        QCOMPARE(e.hasMatch() ? e.captured(2) : QStringLiteral("-"), editorFile);
        const auto p = NotesFormat::previewSnipLineRegex().match(line);
        QCOMPARE(p.hasMatch() ? p.captured(1) : QStringLiteral("-"), previewFile);
        // Rows without a preview match have no caption to compare, so their empty caption column
        // is not looked at.
        if (p.hasMatch()) QCOMPARE(p.captured(2), caption);
    }

    void editorLineForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("heading"); // the matched text, "-" for none
        QTest::newRow("h2") << "## Title"
                            << "## Title";
        QTest::newRow("h4") << "#### Title"
                            << "-";
        QTest::newRow("no blank") << "#Title"
                                  << "-";
        QTest::newRow("blank only") << "# "
                                    << "-";
        // A tab separates the marks from the title as well as a blank does.
        QTest::newRow("tab") << "#\tWord"
                             << "#\tWord";
        QTest::newRow("indented") << " # Title"
                                  << "-";
        // The line break must not serve as the blank after "#", or the next line would be drawn
        // into the heading.
        QTest::newRow("not across lines") << "#\nfoo"
                                          << "-";
        // The search covers the whole text: a heading is found at the start of a later line and
        // ends at that line's break.
        QTest::newRow("second line") << "text\n### Three\nmore"
                                     << "### Three";
    }
    void editorLineForms() {
        QFETCH(QString, text);
        QFETCH(QString, heading);
        const auto m = NotesFormat::headingRegex().match(text);
        QCOMPARE(m.hasMatch() ? m.captured(0) : QStringLiteral("-"), heading);
    }

    void inlineForms() {
        // Bold and code marks must close on the line they open on, so a stray mark can't format
        // the lines after it.
        QVERIFY(!NotesFormat::boldRegex().match("**a\nb**").hasMatch());
        QCOMPARE(NotesFormat::boldRegex().match("x **key** y").captured(0), QStringLiteral("**key**"));
        QVERIFY(!NotesFormat::codeRegex().match("`a\nb`").hasMatch());
        // The match holds the whole quoted line with its ">" and position token, but not the line
        // break.
        QCOMPARE(NotesFormat::quoteRegex().match("a\n> q [p.1]\nb").captured(0), QStringLiteral("> q [p.1]"));
        QVERIFY(!NotesFormat::quoteRegex().match(" > q").hasMatch());
        // A fence needs three backticks at the very start of the line; text after them, such as a
        // language name, is allowed.
        QVERIFY(NotesFormat::isFence(u"```cpp"));
        QVERIFY(!NotesFormat::isFence(u" ```"));
        QVERIFY(!NotesFormat::isFence(u"``"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestNotesFormat)
#include "tst_notesformat.moc"
