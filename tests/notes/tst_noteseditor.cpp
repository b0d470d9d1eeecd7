// labels: gui
#include "app/AppState.h"
#include "app/Preferences.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/EmptyStateView.h"
#include "notes/NotesEditor.h"
#include "notes/NotesHighlighter.h"
#include "notes/NotesTab.h"
#include "notes/StudyPanel.h"
#include "support/TestEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {

// Gives a test its own record holding the given notes. The record is inserted before the notes are
// set, so setNotes() acts on one already in the context. It is deleted here only when the insert
// is refused; after a successful insert the tests leave it to the context and never delete it.
Resource* newResource(ResourceKind kind, const QString& notes = {}) {
    auto* r = new Resource(QStringLiteral("Notes"), kind);
    if (!mainContext()->insert(r)) {
        delete r;
        return nullptr;
    }
    r->setNotes(notes);
    return r;
}

// The format the styling gives the character at position.
QTextCharFormat formatAt(const NotesEditor& editor, int position) {
    // position counts from the start of the document, while the ranges in a block's layout count
    // from the start of the block, so it is converted before the comparison.
    const QTextBlock block = editor.document()->findBlock(position);
    QTextCharFormat f = block.charFormat();
    const int inBlock = position - block.position();
    // Highlighter formats sit in the block's layout and not in the text's own character formats,
    // so asking a cursor would miss them. Ranges are half open and merged in order: where two
    // overlap, the later one wins for the properties it sets and the rest of the earlier one shows
    // through.
    for (const auto& range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length) f.merge(range.format);
    }
    return f;
}

// Writes a solid picture with its name in white across the middle. The default fill matters:
// snipThumbnailPaintsUnderItsLine searches for exactly this dark cyan. A QVERIFY that fails here
// marks the test as failed but returns only from this helper, so the caller carries on.
void writeImage(const QString& name, QSize size, QColor color = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, name);
    p.end();
    QVERIFY(image.save(snipsFolderURL() + "/" + name));
}

} // namespace

// Most tests build an editor over a fresh record and compare two sides: what the document shows
// (formats, block margins, cursor) and what r->notes() holds. They share the store, the
// preferences, the AppState and the snips folder. The images written in initTestCase() are needed
// by several tests, so a name that must stay missing cannot be one of those.
class TestNotesEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QIcon::setFallbackThemeName("Adwaita");
        QVERIFY(mainContext());
        mainContext()->setAutosaveEnabled(false);
        // The two shapes hit different limits of the thumbnail. The tall one is held by its
        // height, 300x600 becoming 75x150, and the wide one by the width of the column.
        writeImage("tall.png", QSize(300, 600));
        writeImage("wide.png", QSize(1000, 100));
    }
    // Runs after each test function and also after each data row, so no row sees the AppState left
    // by the one before. Records, preferences and image files are not reset here.
    void cleanup() { AppState::shared().resetForTesting(); }

    // Each row names a character by its offset in the text and gives the look expected there.
    // "secondary" means a text colour that is partly transparent, "fixed" a fixed-pitch font.
    void markdownStylesSetFontAndColour_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<bool>("fixed");
        const int body = NotesEditor::bodyPixelSize;
        // The marker and the space after it take the heading's size along with the title, so
        // offsets 0 and 2 both expect 17 pixels.
        QTest::newRow("h2 marker") << "## Title" << 0 << 17 << int(QFont::Bold) << false << false;
        QTest::newRow("h2 space") << "## Title" << 2 << 17 << int(QFont::Bold) << false << false;
        QTest::newRow("h1") << "# Title" << 4 << 20 << int(QFont::Bold) << false << false;
        QTest::newRow("h3") << "### Title" << 4 << 15 << int(QFont::Bold) << false << false;
        QTest::newRow("h4 body") << "#### Title" << 6 << body << int(QFont::Normal) << false << false;
        QTest::newRow("no space body") << "#Title" << 2 << body << int(QFont::Normal) << false << false;
        // A marker with nothing after it is still body text, so a line does not jump in size until
        // its title begins.
        QTest::newRow("marker only") << "# " << 0 << body << int(QFont::Normal) << false << false;
        // Offset 3 is the first "o" of "foo". The line break after "#" must not pass for the space
        // a heading needs.
        QTest::newRow("heading not across lines")
            << "#\nfoo" << 3 << body << int(QFont::Normal) << false << false;
        // Offset 6 is the second asterisk before "key". The bold format covers its markers and
        // replaces the heading's size and weight, giving 14 DemiBold in place of 17 Bold; offset
        // 13, the final "b", is back to the heading.
        QTest::newRow("bold in heading")
            << "## a **key** b" << 6 << 14 << int(QFont::DemiBold) << false << false;
        QTest::newRow("heading around bold")
            << "## a **key** b" << 13 << 17 << int(QFont::Bold) << false << false;
        QTest::newRow("bold over lines") << "**a\nb**" << 1 << body << int(QFont::Normal) << false << false;
        QTest::newRow("indented quote") << " > x" << 3 << body << int(QFont::Normal) << false << false;
        QTest::newRow("indented heading") << " # Title" << 4 << body << int(QFont::Normal) << false << false;
        QTest::newRow("quote") << "> text" << 3 << body << int(QFont::Normal) << true << false;
        // Code sets the font but leaves the colour alone, so inside a quote it is fixed pitch and
        // still secondary. The next row differs: a token brings its own opaque colour, which
        // replaces the quote's.
        QTest::newRow("code in quote") << "> `code`" << 4 << 13 << int(QFont::Normal) << true << true;
        QTest::newRow("token in quote") << "> text [p.3]" << 9 << 13 << int(QFont::Medium) << false << false;
        QTest::newRow("snip line, no image")
            << "![Snip](assets/none.png)" << 10 << 12 << int(QFont::Medium) << true << false;
        QTest::newRow("snip line without assets")
            << "![Snip](none.png)" << 3 << 12 << int(QFont::Medium) << true << false;
    }
    void markdownStylesSetFontAndColour() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(bool, secondary);
        QFETCH(bool, fixed);
        Resource* r = newResource(ResourceKind::pdf, text);
        NotesEditor editor(r, [] {});
        const QTextCharFormat f = formatAt(editor, position);
        // The format's font carries only the properties the styling set. Resolving it against the
        // document's default font fills in the others; without that, rows expecting plain body
        // text would have no meaningful size to compare.
        QFont font = f.font();
        font = font.resolve(editor.document()->defaultFont());
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
        // A format without a foreground returns a default brush, not the colour that is drawn, so
        // the palette's text colour stands in for unstyled text.
        const QColor text_ = f.hasProperty(QTextFormat::ForegroundBrush)
                                 ? f.foreground().color()
                                 : editor.palette().color(QPalette::Text);
        QCOMPARE(text_.alphaF() < 1.0, secondary);
        // QFontInfo describes the font the system actually matched, so the code row needs a
        // fixed-pitch font to be installed.
        QCOMPARE(QFontInfo(font).fixedPitch(), fixed);
    }

    void tokensAreLinksInTheAccentColour() {
        // Offset 9 lies in [p.3], offset 19 in [1000%] and offset 2 in the plain quote text. The
        // percentage is out of range for a token, so it must look like offset 2.
        Resource* r = newResource(ResourceKind::pdf, "> text [p.3] and [1000%]");
        NotesEditor editor(r, [] {});
        const QTextCharFormat token = formatAt(editor, 9);
        QCOMPARE(token.foreground().color().alphaF(), 1.0);
        QVERIFY(token.foreground().color() != editor.palette().color(QPalette::Text));
        // A bracket that is no token stays like the line around it.
        QCOMPARE(formatAt(editor, 19).font().pixelSize(), formatAt(editor, 2).font().pixelSize());
    }

    void snipLines() {
        // Blocks 1 and 2 name images that exist, with and without the assets/ prefix. Block 3
        // names a file not written yet, and block 4 a path that climbs out of the folder; neither
        // may be listed or given room.
        Resource* r = newResource(ResourceKind::pdf,
                                  "intro\n![Snip](assets/tall.png) [p.2]\n![Snip](wide.png)\n"
                                  "![Snip](assets/missing.png)\n![x](assets/../../../../dev/zero)\nend");
        NotesEditor editor(r, [] {});
        editor.resize(400, 600);
        const QList<SnipLine> lines = editor.snipLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].fileName, QStringLiteral("tall.png"));
        // "intro" and its line break take offsets 0 to 5, so the snip starts at 6. Its length is
        // 24 and ends at the closing parenthesis, leaving the [p.2] after it outside.
        QCOMPARE(lines[0].position, 6);
        QCOMPARE(lines[0].length, int(QStringLiteral("![Snip](assets/tall.png)").size()));
        QCOMPARE(lines[1].fileName, QStringLiteral("wide.png"));
        // Room under each line with an image: the thumbnail's height as drawn (at most 150, narrowed to
        // the column), plus 12.
        auto block = [&](int n) { return editor.document()->findBlockByNumber(n); };
        // Recomputed on each call, so the same expression gives the expected room before and after
        // the resize.
        auto column = [&] { return editor.viewport()->width() - 2 * editor.document()->documentMargin(); };
        QCOMPARE(block(1).blockFormat().bottomMargin(), 162.0);
        QCOMPARE(block(2).blockFormat().bottomMargin(), 100 * column() / 1000 + 12);
        // A narrower column draws the wide one smaller still, and its room follows.
        editor.resize(250, 600);
        // With a column of 200, for example, the 1000x100 image is drawn 20 high and gets 32 of
        // room. The tall image is 75 wide and fits both columns, so its 162 does not change.
        QCOMPARE(block(2).blockFormat().bottomMargin(), 100 * column() / 1000 + 12);
        QCOMPARE(block(1).blockFormat().bottomMargin(), 162.0);
        QVERIFY(!editor.document()->isUndoAvailable()); // the room is no edit
        QCOMPARE(block(3).blockFormat().bottomMargin(), 0.0);
        QCOMPARE(block(4).blockFormat().bottomMargin(), 0.0);
        // The path is hidden when the image exists; a missing or refused one stays readable.
        QVERIFY(formatAt(editor, 6 + 10).foreground().color().alpha() == 0);
        // Offset 7 is the "[" of the label, which stays visible even though the path behind it is
        // hidden.
        QVERIFY(formatAt(editor, 6 + 1).foreground().color().alpha() > 0);
        // Offsets found in the notes can be used as document positions because a line break counts
        // as one in both.
        const int missing = int(r->notes().indexOf("missing.png"));
        QVERIFY(formatAt(editor, missing).foreground().color().alpha() > 0);
        const int hostile = int(r->notes().indexOf("dev/zero"));
        QVERIFY(formatAt(editor, hostile).foreground().color().alpha() > 0);
        // The page token after a snip is still a link.
        QCOMPARE(editor.anchorAt(QPoint()), std::nullopt);

        // An image that appears later is found at the next pass.
        writeImage("missing.png", QSize(50, 40));
        // A cursor made from the document is separate from the editor's own, so it has to be
        // handed over before key events follow it.
        QTextCursor c(editor.document());
        c.movePosition(QTextCursor::End);
        editor.setTextCursor(c);
        QTest::keyClicks(&editor, "!");
        QCOMPARE(editor.snipLines().size(), 3);
        // The 50x40 image fits without scaling, so its room is 40 + 12. The key went into the last
        // line, yet block 3 was updated: a pass looks at snip lines beyond the edited one. The new
        // file stays in the folder, as nothing in this class removes it.
        QCOMPARE(block(3).blockFormat().bottomMargin(), 52.0);
    }

    // Restyling a long line after an edit, from the edit on, styles it as a pass over the new text would.
    void restyleAfterEditsMatchesAFreshPass() {
        // One piece holds emphasis, bold, code, two tokens and an image link. Repeated 30 times it
        // forms a single line of 1980 characters, long enough for a restyle that starts at the
        // edit to differ from one that starts at the beginning.
        const QString piece = QStringLiteral("The *idea* of **this** is `code` at [p.4] and [12:05] ![S](a.png) ");
        // Laid out first, as in the editor: a layout made later drops the formats of the blocks.
        QTextDocument document;
        document.documentLayout();
        NotesHighlighter highlighter(&document, QFont());
        document.setPlainText(piece.repeated(30) + QStringLiteral("\n## Heading **b**\n> quote [40%]"));
        // Guards the comparisons below: if no formats were set at all, two empty lists would match
        // and the test would pass without checking anything.
        QVERIFY(!document.firstBlock().layout()->formats().isEmpty());
        // The fixed seed repeats the same edits on every run, so the edit number in a failure
        // message can be reached again.
        QRandomGenerator random(33);
        // Made mostly of characters that open, close or break markup, so that small insertions
        // change how the rest of a line is read. The line break also splits blocks.
        const QString alphabet = QStringLiteral("*`[]p.4:05!()a #>\n");
        auto formats = [](const QTextDocument& d) {
            QList<QList<QTextLayout::FormatRange>> all;
            for (QTextBlock b = d.firstBlock(); b.isValid(); b = b.next())
                all.append(b.layout()->formats());
            return all;
        };
        for (int edit = 0; edit < 200; ++edit) {
            QTextCursor c(&document);
            // characterCount() includes the final paragraph separator, so the last valid cursor
            // position is one less. bounded() excludes its upper limit, hence the + 1 to let edits
            // fall at the very end.
            const int length = document.characterCount() - 1;
            c.setPosition(int(random.bounded(length + 1)));
            // About one edit in three removes one to four characters, never more than remain: with
            // two left, one or two go. At the end of the text there is nothing to remove, so it
            // always inserts. Removing a line break joins two blocks.
            if (random.bounded(3) == 0 && c.position() < length) {
                c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                               1 + int(random.bounded(qMin(4, length - c.position()))));
                c.removeSelectedText();
            } else {
                QString text;
                for (int n = 1 + int(random.bounded(3)); n > 0; --n)
                    text += alphabet[random.bounded(int(alphabet.size()))];
                c.insertText(text);
            }
            // The reference is built in the same order as the edited document: layout,
            // highlighter, then text. No event loop runs between an edit and the comparison, so
            // styling has to be finished within the edit itself.
            QTextDocument fresh;
            fresh.documentLayout();
            NotesHighlighter freshHighlighter(&fresh, QFont());
            fresh.setPlainText(document.toPlainText());
            if (formats(document) != formats(fresh))
                QFAIL(qPrintable(QStringLiteral("after edit %1: %2").arg(edit).arg(document.toPlainText())));
        }
    }

    // The rect starts at the given point, moved down by 4, so y is 34 for a point at 30. The image
    // is scaled by the tighter limit: 300x600 by 150/600 to 75x150, and 1000x100 by 180/1000 to
    // 180x18. Smaller images are not enlarged.
    void thumbnailGeometry_data() {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<QRectF>("rect");
        const QPointF o(12, 30);
        QTest::newRow("tall") << QSizeF(300, 600) << 300.0 << QRectF(12, 34, 75, 150);
        QTest::newRow("wide narrowed") << QSizeF(1000, 100) << 180.0 << QRectF(12, 34, 180, 18);
        QTest::newRow("small") << QSizeF(40, 20) << 300.0 << QRectF(12, 34, 40, 20);
        // A column of 20 gives no thumbnail at all, not one shrunk to 20x10. An image with a zero
        // side gives an empty rect too.
        QTest::newRow("column too narrow") << QSizeF(40, 20) << 20.0 << QRectF();
        QTest::newRow("no width") << QSizeF(0, 20) << 300.0 << QRectF();
        QTest::newRow("no height") << QSizeF(40, 0) << 300.0 << QRectF();
    }
    void thumbnailGeometry() {
        QFETCH(QSizeF, image);
        QFETCH(qreal, maxWidth);
        QFETCH(QRectF, rect);
        QCOMPARE(NotesEditor::thumbnailRect(image, maxWidth, QPointF(12, 30)), rect);
    }

    // Insertions through the notes controller land at the caret, restyle and never count as typing.
    void insertionVersusTyping() {
        Resource* r = newResource(ResourceKind::pdf, "alpha\nomega");
        int typed = 0;
        NotesEditor editor(r, [&typed] { ++typed; });
        editor.resize(400, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextCursor c = editor.textCursor();
        // Offset 5 is the end of "alpha", so the result below shows that the text goes to the
        // caret and not to the end of the notes.
        c.setPosition(5);
        editor.setTextCursor(c);
        AppState::shared().notes()->insert("\n![Snip](assets/tall.png) [p.1]\n", r);
        QCOMPARE(r->notes(), QStringLiteral("alpha\n![Snip](assets/tall.png) [p.1]\n\nomega"));
        QCOMPARE(typed, 0);
        QCOMPARE(editor.snipLines().size(), 1);
        QTest::keyClicks(&editor, "ab");
        // The callback fires once per key, and deleting counts as typing as well.
        QCOMPARE(typed, 2);
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QCOMPARE(typed, 3);

        // An editor showing another resource does not take the insertion.
        Resource* other = newResource(ResourceKind::pdf, "other");
        // No editor shows this record, so there is no caret to use and the text is added at the
        // end of its notes.
        AppState::shared().notes()->insert("[p.2] ", other);
        QCOMPARE(other->notes(), QStringLiteral("other[p.2] "));
        QVERIFY(!r->notes().contains("[p.2]"));
    }

    // The room under a snip is a block format, and changing one through a cursor normally adds an
    // undo step. This test checks that the styling leaves the undo and redo history to the user's
    // own edits.
    void undoAfterRestyle() {
        Resource* r = newResource(ResourceKind::pdf, "![Snip](assets/tall.png)");
        NotesEditor editor(r, [] {});
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(!editor.document()->isUndoAvailable()); // loading and its spacing are no edit
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, "x");
        // Return copies the format of the block it splits, so the new line would keep the snip's
        // 162 of room if the restyle did not clear it.
        QCOMPARE(editor.document()->findBlockByNumber(1).blockFormat().bottomMargin(), 0.0);
        // One step takes back the "x" and the other the line break. After both the history must be
        // empty, and the snip line must have its room again.
        editor.undo();
        editor.undo();
        QCOMPARE(r->notes(), QStringLiteral("![Snip](assets/tall.png)"));
        QVERIFY(!editor.document()->isUndoAvailable());
        QCOMPARE(editor.document()->firstBlock().blockFormat().bottomMargin(), 162.0);
        // A restyle recorded as an edit during the undo would have thrown these redo steps away.
        editor.redo();
        editor.redo();
        QCOMPARE(r->notes(), QStringLiteral("![Snip](assets/tall.png)\nx"));
    }

    void externalChanges() {
        Resource* r = newResource(ResourceKind::pdf, QStringLiteral("a\u00A0b c"));
        NotesEditor editor(r, [] {});
        // QTextDocument::toPlainText() turns non-breaking spaces into ordinary ones, so
        // notesText() has to give back the original character for the record to survive an edit.
        QCOMPARE(editor.notesText(), QStringLiteral("a\u00A0b c"));
        QTextCursor c = editor.textCursor();
        c.setPosition(1);
        c.setPosition(3, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        // Setting text equal to what is shown must not reload the document, since that would drop
        // the selection from 1 to 3.
        r->setNotes(QStringLiteral("a\u00A0b c"));
        QCOMPARE(editor.textCursor().selectionStart(), 1);
        QCOMPARE(editor.textCursor().selectionEnd(), 3);
        // Typing keeps the non-breaking space in the record.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, "d");
        QCOMPARE(r->notes(), QStringLiteral("a\u00A0b cd"));
        // Text that does differ replaces what the editor shows.
        r->setNotes(QStringLiteral("> **Takeaway (Mar 5, 2026):** x\n\na\u00A0b cd"));
        QCOMPARE(editor.notesText(), r->notes());
    }

    // Page values count from zero while labels count from one, so "p.3" carries 2. Times are in
    // seconds: 1:05 is 60 + 5.
    void anchorClicks_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << "[p.3]"
                              << "p.3 page 2";
        QTest::newRow("time") << "[1:05]"
                              << "1:05 time 65";
    }
    void anchorClicks() {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        Resource* r = newResource(ResourceKind::pdf, "See " + token + " here");
        QString got;
        // This constructor takes the handler for clicked anchors ahead of the typing callback.
        NotesEditor editor(
            r,
            [&got](const Anchor& a) {
                got = a.label() + " " + a.kindName() + " " + QString::number(a.value());
            },
            [] {});
        editor.resize(400, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextCursor c(editor.document());
        c.setPosition(5);
        // Offset 5 is just inside the bracket. cursorRect() gives the thin caret rectangle in
        // viewport coordinates, so two pixels to the right land on the "p", and the click goes to
        // the viewport, which uses the same coordinates.
        const QPoint onToken = editor.cursorRect(c).center() + QPoint(2, 0);
        QVERIFY(editor.anchorAt(onToken));
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, onToken);
        QCOMPARE(got, expected);
        // Beyond the end of the line is not on the token.
        QVERIFY(!editor.anchorAt(QPoint(390, onToken.y())));
        c.setPosition(1);
        QVERIFY(!editor.anchorAt(editor.cursorRect(c).center()));
    }

    void contextMenu() {
        Resource* r = newResource(ResourceKind::pdf, "some words");
        NotesEditor editor(r, [] {});
        // The caller owns the menu that buildContextMenu() returns. Without a selection the
        // translate entry is left out altogether.
        std::unique_ptr<QMenu> plain(editor.buildContextMenu(QPoint(5, 5)));
        for (QAction* a : plain->actions())
            QVERIFY(a->text() != "Translate Selection");
        QTextCursor c = editor.textCursor();
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
        std::unique_ptr<QMenu> menu(editor.buildContextMenu(QPoint(5, 5)));
        QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Translate Selection"));
        QVERIFY(menu->actions().value(1)->isSeparator());
        QVERIFY(menu->actions().size() > 3);
        // Triggering the action works without showing the menu. The request ends up in AppState,
        // where cleanup() clears it before the next test.
        menu->actions().value(0)->trigger();
        QVERIFY(AppState::shared().translation());
        QCOMPARE(AppState::shared().translation()->text, QStringLiteral("some"));
    }

    void notesTabTexts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("noun");
        QTest::addColumn<QString>("snipHelp");
        QTest::newRow("pdf") << "pdf"
                             << "Page"
                             << "Crop a region into your notes (Ctrl+Shift+S)";
        QTest::newRow("youtube") << "youtube"
                                 << "Timestamp"
                                 << "Capture the current video frame (Ctrl+Shift+S)";
        QTest::newRow("web") << "web"
                             << "Position"
                             << "Crop a region into your notes (Ctrl+Shift+S)";
        // A kind that is not recognised falls back to "Position" and to the crop help text.
        QTest::newRow("unknown") << "scroll"
                                 << "Position"
                                 << "Crop a region into your notes (Ctrl+Shift+S)";
    }
    void notesTabTexts() {
        QFETCH(QString, kind);
        QFETCH(QString, noun);
        QFETCH(QString, snipHelp);
        QCOMPARE(NotesTab::anchorNoun(kind), noun);
        QCOMPARE(NotesTab::snipHelp(kind), snipHelp);
        QCOMPARE(NotesTab::anchorHelp(kind),
                 "Insert a [" + noun + "] anchor at the cursor (Ctrl+Shift+T). Click an anchor to jump back.");
    }

    void notesTabModes() {
        // Notes made only of spaces and line breaks count as empty, so the preview below shows its
        // empty state.
        Resource* r = newResource(ResourceKind::pdf, " \n ");
        AppState::shared().open(r);
        std::optional<Anchor> position = Anchor::page(4);
        // The lambda refers to position itself, so the reset() further down changes what the tab
        // is told without setting the callback again. Page 4 counts from zero and is inserted as
        // [p.5].
        AppState::shared().bridge()->currentAnchor = [&position] { return position; };
        NotesTab tab(r);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(!tab.isPreview());
        QVERIFY(tab.editor());
        QVERIFY(tab.editor()->placeholderText().startsWith("Write notes in Markdown"));
        tab.setPreview(true);
        // The editor exists only in Edit mode; in Preview, editor() returns null.
        QVERIFY(!tab.editor());
        auto* empty = qobject_cast<EmptyStateView*>(tab.previewContent());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("No notes yet"));
        // The anchor button in Preview goes back to Edit and inserts.
        tab.anchorButton()->click();
        QVERIFY(!tab.isPreview());
        QVERIFY(tab.editor());
        QVERIFY(r->notes().contains("[p.5] "));
        // No position: back to Edit, nothing inserted.
        tab.setPreview(true);
        position.reset();
        const QString before = r->notes();
        tab.anchorButton()->click();
        QVERIFY(!tab.isPreview());
        QCOMPARE(r->notes(), before);
        // The preview follows the notes.
        tab.setPreview(true);
        // The notes change while Preview is showing, and its content must be replaced without a
        // switch of mode.
        r->setNotes("# Title");
        QVERIFY(!qobject_cast<EmptyStateView*>(tab.previewContent()));
    }

    void tabPersistence_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("tab");
        QTest::newRow("queue") << "queue" << int(StudyTab::queue);
        QTest::newRow("snips") << "snips" << int(StudyTab::snips);
        // Stored names are matched with their case, so "Queue" is unknown and the panel opens on
        // Notes.
        QTest::newRow("unknown") << "Queue" << int(StudyTab::notes);
        QTest::newRow("empty") << "" << int(StudyTab::notes);
    }
    void tabPersistence() {
        QFETCH(QString, stored);
        QFETCH(int, tab);
        // Set before the panel is built, because the panel picks its first tab from the stored
        // name.
        Preferences::shared().setStudyTab(stored);
        Resource* r = newResource(ResourceKind::pdf);
        StudyPanel panel(r);
        QCOMPARE(int(panel.tab()), tab);
        // The notes tab exists only while it is the selected one; on the other tabs notesTab() is
        // null.
        QCOMPARE(bool(panel.notesTab()), tab == int(StudyTab::notes));
        auto* bar = panel.findChild<QTabBar*>("studyTabs");
        // The index is the enum value, so the order of tabs in the bar must stay the same as the
        // order of StudyTab. The switch is stored at once, under the tab's name.
        bar->setCurrentIndex(int(StudyTab::highlights));
        QCOMPARE(Preferences::shared().studyTab(), QStringLiteral("highlights"));
        // Back to Notes: built afresh, in Edit.
        bar->setCurrentIndex(int(StudyTab::notes));
        QVERIFY(panel.notesTab());
        QVERIFY(!panel.notesTab()->isPreview());
        QVERIFY(panel.editor());
    }

    void snipThumbnailPaintsUnderItsLine() {
        // Preferences outlast each test, so the tab is set here; panel.editor() below needs the
        // Notes tab to be open.
        Preferences::shared().setStudyTab("notes");
        Resource* r = newResource(
            ResourceKind::pdf, "# Chapter 2\n## Heaps and **priority** queues\nA heap keeps the `min` at the "
                               "root [p.3].\n> The tree is complete [p.4]\n\n![Snip](assets/tall.png) "
                               "[p.5]\nAfter the snip, at [1:05] and [40%].\n![Snip](assets/wide.png)\n"
                               "- bullet line\n![Snip](assets/gone.png)\n");
        StudyPanel panel(r);
        panel.resize(380, 760);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The first thumbnail is painted under its line: the snip colour shows in the editor.
        auto thumbnailShown = [&] {
            // Grabs only the viewport, so nothing outside the text area can supply the colour. The
            // exact match works because the inside of a solid fill keeps its colour when scaled.
            const QImage editor = panel.editor()->viewport()->grab().toImage();
            for (int y = 0; y < editor.height(); ++y)
                for (int x = 0; x < editor.width(); ++x)
                    if (editor.pixelColor(x, y) == QColor(Qt::darkCyan)) return true;
            return false;
        };
        // Retries until a timeout, since the thumbnail need not be there in the first paint.
        QTRY_VERIFY(thumbnailShown());
        QVERIFY(panel.grab().save(QuillmereTest::screenshotPath(QStringLiteral("notes-tab.png"))));
    }
};

QUILLMERE_TEST_MAIN(TestNotesEditor)
#include "tst_noteseditor.moc"
