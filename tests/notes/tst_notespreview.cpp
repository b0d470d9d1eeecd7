// labels: gui
#include "app/AppState.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/NotesEditor.h"
#include "notes/NotesPreview.h"
#include "notes/NotesTab.h"
#include "notes/SnipImage.h"
#include "platform/LinkOpener.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

using Block = NotesPreview::Block;
// QTest stores a data row's values through the meta-type system, so the list type is declared to
// it here, at global scope and ahead of its first use in addColumn.
Q_DECLARE_METATYPE(QList<NotesPreview::Block>)

namespace {
// The builders fill kind, level, text and caption in that order. Level is non-zero for headings
// alone.
Block heading(int level, const QString& t) {
    return {Block::heading, level, t, {}};
}
Block bullet(const QString& t) {
    return {Block::bullet, 0, t, {}};
}
Block quote(const QString& t) {
    return {Block::quote, 0, t, {}};
}
Block code(const QString& t) {
    return {Block::code, 0, t, {}};
}
// An image block keeps its file name in the text field, without the assets/ prefix, and whatever
// follows the image on the line as its caption.
Block image(const QString& f, const QString& c) {
    return {Block::image, 0, f, c};
}
Block paragraph(const QString& t) {
    return {Block::paragraph, 0, t, {}};
}
Block spacer() {
    return {Block::spacer, 0, {}, {}};
}

// Turns a block list into one string, so that a failed QCOMPARE prints both lists in readable
// form. A spacer, for example, ends in "/0//" because its text and caption are empty.
QString describe(const QList<Block>& blocks) {
    QStringList out;
    // Text and caption go into a single arg() call, which replaces both at once. Chained calls
    // would let a "%4" inside the text swallow the caption.
    for (const Block& b : blocks)
        out << QStringLiteral("%1/%2/%3/%4").arg(int(b.kind)).arg(b.level).arg(b.text, b.caption);
    return out.join(QStringLiteral(" | "));
}

// The default size is 16:9, and snipImages() relies on it for its expected heights.
void writeSnip(const QString& name, QSize size = {320, 180}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("A snip of page 3"));
    // Drawing has to be finished before the image is read for saving.
    p.end();
    // QVERIFY returns from this helper only. The calling test is marked as failed but runs on.
    QVERIFY(image.save(snipsFolderURL() + QLatin1Char('/') + name, "PNG"));
}

// The labels of the preview in order, and their text as shown.
QList<QLabel*> labels(NotesPreview& preview) {
    // The search is recursive, so labels nested inside other block widgets are found too, but just
    // those the preview has built at that moment.
    return preview.content()->findChildren<QLabel*>();
}

// A rich text label returns its HTML source from text(), so the HTML is laid out in a document and
// read back as plain text. That step also turns non-breaking spaces into ordinary ones, so
// comparisons cannot tell the two apart.
QString shownText(const QLabel* label) {
    if (label->textFormat() != Qt::RichText) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}
} // namespace

class TestNotesPreview : public QObject {
    Q_OBJECT
    FakeLinkOpener m_links;
    // Refers to the list inside m_links, so it must stay declared after it: members are
    // initialised in declaration order.
    QList<QUrl>& m_opened = m_links.opened; // the links handed to the desktop

private Q_SLOTS:
    // Runs once before all tests. The pointer stays valid throughout because the fake is a member
    // of the test object.
    void initTestCase() { setLinkOpenerForTesting(&m_links); }
    // QTest calls this before each test function and again before each data row, so opened links
    // and application state do not carry over.
    void init() {
        m_opened.clear();
        AppState::shared().resetForTesting();
    }

    void linesParseIntoPreviewBlocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Block>>("expected");
        QTest::newRow("headings") << "# Title\n## Title\n### Title"
                                  << QList{heading(1, "Title"), heading(2, "Title"), heading(3, "Title")};
        // A heading takes one to three # signs and then a real space. A missing space, a fourth #
        // or a tab leaves the line a paragraph.
        QTest::newRow("not headings")
            << "#Title\n#### Title\n#\tTitle"
            << QList{paragraph("#Title"), paragraph("#### Title"), paragraph("#\tTitle")};
        // Leading spaces are allowed before the marker. The last line is trimmed to "-", which no
        // longer has the space a bullet needs, so it becomes a paragraph.
        QTest::newRow("bullets") << "  - item\n* item\n-item\n- "
                                 << QList{bullet("item"), bullet("item"), paragraph("-item"), paragraph("-")};
        // The space after > is optional, and a lone > still gives a quote with empty text.
        QTest::newRow("quotes") << "> quoted\n>quoted\n>\n  > indented"
                                << QList{quote("quoted"), quote("quoted"), quote(""), quote("indented")};
        // Lines holding just spaces or tabs count as blank, and blank lines are not merged: the
        // text splits into a, three blanks and b.
        QTest::newRow("three blank lines are three spacers")
            << "a\n\n \t\n\nb" << QList{paragraph("a"), spacer(), spacer(), spacer(), paragraph("b")};
        // Splitting an empty string yields one empty line, so the result is one spacer and not an
        // empty list.
        QTest::newRow("empty text is one spacer") << "" << QList{spacer()};
        QTest::newRow("trailing line feed gives a spacer") << "a\n" << QList{paragraph("a"), spacer()};
        // The language word and both fence lines are dropped. Inside, heading and bullet markers
        // mean nothing and the indent is kept.
        QTest::newRow("fence with language, lines verbatim")
            << "```cpp\n  # Title\n- x\n```\nafter" << QList{code("  # Title\n- x"), paragraph("after")};
        // Blank lines within a fence stay in the code text and do not become spacers.
        QTest::newRow("unclosed fence runs to the end")
            << "a\n```\nb\n\nc" << QList{paragraph("a"), code("b\n\nc")};
        QTest::newRow("fence on the last line") << "a\n```" << QList{paragraph("a"), code("")};
        // Unlike bullets and quotes, a fence has to start in the first column.
        QTest::newRow("indented fence is no fence") << " ```\nx" << QList{paragraph("```"), paragraph("x")};
        QTest::newRow("snip line with token")
            << "![Snip](assets/A.png) [p.3]" << QList{image("A.png", "[p.3]")};
        QTest::newRow("snip line without caption")
            << "  ![Snip](assets/A.png)  " << QList{image("A.png", "")};
        // Without the assets/ prefix the line keeps its full source text.
        QTest::newRow("snip line without assets is a paragraph")
            << "![Snip](A.png)" << QList{paragraph("![Snip](A.png)")};
        QTest::newRow("runs of spaces stay, ends trimmed") << "\t a   b \t" << QList{paragraph("a   b")};
        // A non-breaking space must survive at the start of a line. QString::trimmed() would
        // remove it, so the parser may strip only spaces and tabs.
        QTest::newRow("other white space stays")
            << QStringLiteral("\u00a0x") << QList{paragraph(QStringLiteral("\u00a0x"))};
    }
    void linesParseIntoPreviewBlocks() {
        QFETCH(QString, text);
        QFETCH(QList<Block>, expected);
        QCOMPARE(describe(NotesPreview::blocks(text)), describe(expected));
    }

    void anchorTokensParseAsLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("linkTexts");
        QTest::addColumn<QStringList>("hrefs");
        // Page labels count from one and anchors from zero, so p.3 is page(2). The time 1:05 is 65
        // seconds.
        QTest::newRow("page and time") << "See [p.3] and [1:05]" << QStringList{"p.3", "1:05"}
                                       << QStringList{Anchor::page(2).urlText(), Anchor::time(65).urlText()};
        // Out-of-range values are clamped, and the link shows the clamped label: 250% becomes
        // scroll(1) as "100%", and p.0 becomes the first page as "p.1".
        QTest::newRow("canonical label")
            << "[250%] [p.0]" << QStringList{"100%", "p.1"}
            << QStringList{Anchor::scroll(1).urlText(), Anchor::page(0).urlText()};
        QTest::newRow("not in code spans") << "`[p.3]` ``[1:05]``" << QStringList{} << QStringList{};
        QTest::newRow("own link stays the learner's")
            << "[p.3](https://example.org)" << QStringList{"p.3"} << QStringList{"https://example.org"};
        // An opening paren right after the token is enough to keep it from becoming an anchor,
        // even if no link is completed.
        QTest::newRow("followed by an unclosed paren") << "[p.3](oops" << QStringList{} << QStringList{};
        QTest::newRow("inside strong")
            << "**at [p.2]**" << QStringList{"p.2"} << QStringList{Anchor::page(1).urlText()};
        // Clamping has limits: 250% is accepted above, while 1000% is not a token at all.
        QTest::newRow("no tokens") << "[1000%] [1:2:3] [p.x]" << QStringList{} << QStringList{};
        QTest::newRow("escaped opening bracket") << "\\[p.3]" << QStringList{} << QStringList{};
        QTest::newRow("escaped brackets") << "\\[p.4\\] \\[1:05\\]" << QStringList{} << QStringList{};
        QTest::newRow("escaped closing bracket") << "[40%\\]" << QStringList{} << QStringList{};
        // The inner token wins. The outer address yields no link run, so "see " stays plain text.
        QTest::newRow("inside a link's text") << "[see [p.2]](https://example.org)"
                                               << QStringList{"p.2"} << QStringList{Anchor::page(1).urlText()};
    }
    void anchorTokensParseAsLinks() {
        QFETCH(QString, text);
        QFETCH(QStringList, linkTexts);
        QFETCH(QStringList, hrefs);
        QStringList texts, targets;
        // Runs without a target are skipped, so these rows check the links and not the text
        // between them.
        for (const InlineRun& run : NotesPreview::inlineText(text)) {
            if (run.href.isEmpty()) continue;
            texts << run.text;
            targets << run.href;
        }
        QCOMPARE(texts, linkTexts);
        QCOMPARE(targets, hrefs);
    }

    // Clicked links: anchors to the callback, web links through openLink, anything else refused.
    void anchorsJumpAndOnlyWebAndMailLinksOpen() {
        // Declared before the preview because the callback holds a reference to it.
        QList<Anchor> jumps;
        NotesPreview preview(QStringLiteral("See [p.3] and [1:05], [site](https://example.org) or "
                                            "[x](file:///etc/passwd) <mailto:me@example.org>"),
                             [&](const Anchor& a) { jumps.append(a); });
        // value(0) gives null for an empty list, so the next check fails cleanly instead of
        // indexing out of range.
        QLabel* label = labels(preview).value(0);
        QVERIFY(label);
        QCOMPARE(shownText(label), QStringLiteral("See p.3 and 1:05, site or x mailto:me@example.org"));
        // With this property on, QLabel would open the address itself and not emit linkActivated,
        // bypassing the preview's choice.
        QVERIFY(!label->openExternalLinks());
        // Emitting the signal stands in for a click. Of the five targets, two must reach the
        // callback, two the link opener, and the file address neither.
        for (const QString& href :
             {Anchor::page(2).urlText(), Anchor::time(65).urlText(), QStringLiteral("https://example.org"),
              QStringLiteral("file:///etc/passwd"), QStringLiteral("mailto:me@example.org")})
            Q_EMIT label->linkActivated(href);
        QCOMPARE(jumps, QList<Anchor>({Anchor::page(2), Anchor::time(65)}));
        QCOMPARE(m_opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org")),
                                        QUrl(QStringLiteral("mailto:me@example.org"))}));
    }

    // Every text run is escaped: markup in the notes shows as typed and loads nothing.
    void rawHtmlShowsAsText() {
        const QString hostile = QStringLiteral("<img src=\"file:///etc/passwd\"> <b>bold?</b> &amp; "
                                               "&lt;img src=x&gt; [a](\"><img src=x>) `<script>`");
        NotesPreview preview(hostile, {});
        QLabel* label = labels(preview).value(0);
        QVERIFY(label);
        // Checks the HTML source as well as the shown text: a typed < must already be escaped in
        // what the label is given. Entities are decoded once, so &amp; shows as & and &lt;img
        // src=x&gt; as literal text.
        QVERIFY(!label->text().contains(QStringLiteral("<img")));
        QVERIFY(!label->text().contains(QStringLiteral("<script")));
        QCOMPARE(shownText(label), QStringLiteral("<img src=\"file:///etc/passwd\"> <b>bold?</b> & "
                                                  "<img src=x> [a](\"><img src=x>) <script>"));
    }

    void snipImages() {
        // A file left by an earlier run would make the first half see an existing image.
        QFile::remove(snipsFolderURL() + QStringLiteral("/later.png"));
        // The second path climbs out of the assets folder. It still parses as an image block but
        // must be shown as missing.
        const QString notes =
            QStringLiteral("![Snip](assets/later.png) [p.3]\n![Snip](assets/../../../../dev/zero)");
        {
            NotesPreview preview(notes, {});
            const auto images = preview.content()->findChildren<SnipImage*>();
            QCOMPARE(images.size(), 2);
            QVERIFY(images[0]->isMissing());
            QVERIFY(images[1]->isMissing());
            const auto missing = preview.content()->findChildren<QLabel*>(QStringLiteral("missingSnip"));
            QCOMPARE(missing.size(), 2);
            QCOMPARE(missing[0]->text(), QStringLiteral("Missing snip"));
        }
        writeSnip(QStringLiteral("later.png"));
        NotesPreview preview(QString(), {});
        preview.setText(notes); // the next build reads the file again
        const auto images = preview.content()->findChildren<SnipImage*>();
        QVERIFY(!images[0]->isMissing());
        // The 320 by 180 image scales to 160 * 180 / 320 = 90. At width 1000 it is not enlarged,
        // so the height stays 180.
        QCOMPARE(images[0]->heightForWidth(160), 90);
        QCOMPARE(images[0]->heightForWidth(1000), 180);
        // The caption's token is a link to page index 2.
        bool captionLinked = false;
        // The target sits inside the label's HTML, so the search uses its escaped form.
        for (QLabel* l : labels(preview))
            captionLinked |= l->text().contains(Anchor::page(2).urlText().toHtmlEscaped());
        QVERIFY(captionLinked);
    }

    void tallImagesAreCapped() {
        writeSnip(QStringLiteral("tall.png"), {100, 1000});
        SnipImage image(QStringLiteral("tall.png"));
        // The image is narrower than 400 and is not enlarged, so its own height of 1000 is what
        // the cap cuts down.
        QCOMPARE(image.heightForWidth(400), SnipImage::maxHeight);
    }

    void oneWidgetPerBlock() {
        NotesPreview preview(QStringLiteral("# T\n\n- a\n> q\n```\nc\n```\npara"), {});
        // Direct children only, since labels nested within a block's widget would add extra names.
        // The three fence lines make a single code widget.
        const auto children = preview.content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QStringList names;
        for (QWidget* w : children)
            names << w->objectName();
        QCOMPARE(names, QStringList({"heading1", "spacer", "bullet", "quote", "code", "paragraph"}));
        QCOMPARE(children[1]->height(), 2);
    }

    // The Notes tab's Preview is this preview, and its anchor links jump the open viewer.
    void notesTabPreviewJumps() {
        QVERIFY(mainContext());
        auto* r = new Resource(QStringLiteral("Doc"), ResourceKind::pdf);
        mainContext()->insert(r);
        r->setNotes(QStringLiteral("# Notes\nSee [p.3]"));
        AppState::shared().open(r);
        QList<Anchor> jumps;
        // Set after open(), on the bridge that AppState holds while the resource is open.
        AppState::shared().bridge()->jump = [&jumps](const Anchor& a) { jumps.append(a); };
        NotesTab tab(r);
        tab.setPreview(true);
        auto* preview = qobject_cast<NotesPreview*>(tab.previewContent());
        QVERIFY(preview);
        QLabel* link = nullptr;
        for (QLabel* l : labels(*preview))
            if (shownText(l) == QStringLiteral("See p.3")) link = l;
        QVERIFY(link);
        Q_EMIT link->linkActivated(Anchor::page(2).urlText());
        QCOMPARE(jumps, QList<Anchor>({Anchor::page(2)}));
        r->setNotes(QStringLiteral("changed"));
        // Fetched again instead of reusing the earlier pointer, as a change of notes may replace
        // the preview widget.
        auto* rebuilt = qobject_cast<NotesPreview*>(tab.previewContent());
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->text(), QStringLiteral("changed"));
        // The resource is closed before it is removed from the context, so AppState does not keep
        // a removed resource open.
        AppState::shared().backToLibrary();
        mainContext()->remove(r);
    }

    // Long notes make the views near the visible part only, and scrolling to the end shows the last line.
    void longNotesShowTheirEnd() {
        QString notes;
        for (int i = 0; i < 3000; ++i)
            notes += QStringLiteral("Line %1 with a few words that wrap in a narrow panel, and [p.%1]\n")
                         .arg(i + 1);
        notes += QStringLiteral("The very last line");
        NotesPreview preview(notes, {});
        preview.resize(380, 600);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Queried anew on each call because scrolling changes which views exist.
        const auto direct = [&] {
            return preview.content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        };
        QVERIFY(direct().size() < 200);
        for (int round = 0; round < 20; ++round) { // estimates turn into measured heights on the way
            // The maximum moves as heights are measured, so one jump may stop short of the end.
            // Each round jumps to the new maximum and lets pending layout events run.
            preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QLabel* last = nullptr;
        for (QWidget* w : direct()) {
            auto* label = qobject_cast<QLabel*>(w);
            if (label && shownText(label) == QStringLiteral("The very last line")) last = label;
        }
        QVERIFY(last);
        // Label coordinates are mapped into the viewport, and contains() demands that the whole
        // label is visible, not just a part.
        const QRect inViewport(last->mapTo(preview.viewport(), QPoint(0, 0)), last->size());
        QVERIFY2(preview.viewport()->rect().contains(inViewport), "the last line is on screen");
        // Counted again after scrolling, to show that views far from the visible part are not
        // piling up.
        QVERIFY(direct().size() < 200);
    }

    // Markdown files nobody here wrote (Debian's documentation): every label shows exactly the text of
    // its runs, so nothing in them was read as markup.
    void realDocuments() {
        QStringList texts;
        for (const QString& path : {QStringLiteral("/usr/share/doc/nodejs/README.md"),
                                    QStringLiteral("/usr/share/doc/nodejs/BUILDING.md"),
                                    QStringLiteral("/usr/share/doc/nodejs/SECURITY.md")}) {
            QFile f(path);
            // Files that cannot be opened are passed over, and the test is skipped only when none
            // could be read.
            if (f.open(QIODevice::ReadOnly)) texts << QString::fromUtf8(f.readAll());
        }
        if (texts.isEmpty()) QSKIP("no Markdown documentation installed");
        for (const QString& text : texts) {
            NotesPreview preview(text, {});
            preview.resize(380, 800);
            for (const Block& b : NotesPreview::blocks(text)) {
                // These kinds hold no inline Markdown: code is verbatim, a spacer is empty and an
                // image's text is a file name.
                if (b.kind == Block::code || b.kind == Block::spacer || b.kind == Block::image) continue;
                QString expected;
                for (const InlineRun& run : NotesPreview::inlineText(b.text))
                    expected += run.text;
                // Each block gets its own label because the preview builds just the views near its
                // visible part, which would leave most of a long document unchecked.
                QLabel label;
                label.setTextFormat(Qt::RichText);
                label.setText(inlineRunsHtml(NotesPreview::inlineText(b.text), QStringLiteral("#336699")));
                QCOMPARE(shownText(&label), expected);
            }
        }
        NotesPreview preview(texts.first(), {});
        preview.resize(380, 900);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(
            preview.grab().save(QuillmereTest::screenshotDir() + QStringLiteral("/notes-preview-real.png")));
    }

    void screenshotOfEveryBlockKind() {
        writeSnip(QStringLiteral("shot.png"));
        // One document with every block kind, inline style and anchor form, plus an image this
        // test does not write. Apart from the window appearing, saving the picture is the only
        // check; the result is for looking at.
        NotesPreview preview(
            QStringLiteral("> **Takeaway (Mar 5, 2026):** eigenvectors keep their direction\n\n"
                           "# Eigenvalues\n## Definition\nAn *eigenvector* of `A` satisfies "
                           "**Av = λv** — see [p.3] and [12:05].\n\n"
                           "### Examples\n- rotation matrices have none   (real ones)\n"
                           "* [Wikipedia](https://en.wikipedia.org/wiki/Eigenvalues) <b>raw</b>\n"
                           "```python\nimport numpy as np\n    np.linalg.eig(A)\n```\n"
                           "![Snip](assets/shot.png) [p.3]\n![Snip](assets/gone.png)\n"
                           "A final line with [40%]."),
            {});
        preview.resize(380, 900);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const QString path = QuillmereTest::screenshotDir() + QStringLiteral("/notes-preview.png");
        QVERIFY(preview.grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below it
// for the test to link.
QUILLMERE_TEST_MAIN(TestNotesPreview)
#include "tst_notespreview.moc"
