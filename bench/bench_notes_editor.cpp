// Keystroke to restyled and painted in the notes editor, on 1 MB of notes with 5,000 anchor tokens and
// 200 snip lines, against the same keystroke in a plain QTextEdit without styling; and the time from
// building the editor to its first paint, against the same plain QTextEdit; then the same for one
// paragraph of 300 KB with Markdown all along it.
#include "model/DataFolder.h"
#include "model/Models.h"
#include "notes/NotesEditor.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

namespace {

// Builds the shared notes text and saves the 200 images that its snip lines name, S0.png to
// S199.png. The images go to the snips folder on disk, so main() isolates the environment before
// calling this.
QString makeNotes() {
    for (int i = 0; i < 200; ++i) {
        // Five widths (320 to 480) and seven heights (120 to 240) cycle independently, which gives
        // 35 different image sizes.
        QImage image(320 + i % 5 * 40, 120 + i % 7 * 20, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7 % 360, 120, 200));
        image.save(snipsFolderURL() + QStringLiteral("/S%1.png").arg(i));
    }
    QString notes;
    int tokens = 0, snips = 0, line = 0;
    const QString words =
        QStringLiteral("The heap keeps its smallest key at the root, so finding it costs O(1) ");
    // Runs until the text has at least a million characters. The tokens are used up after 2,500
    // passes and the snips after 4,000; the remaining length is plain words.
    while (notes.size() < 1'000'000) {
        ++line;
        if (tokens < 5000) {
            notes += words + QStringLiteral("[p.%1] at [%2:05] ").arg(tokens % 400 + 1).arg(tokens % 60);
            // Each pass adds one page token and one time token, hence the step of two: tokens = 0
            // gives [p.1] and [0:05], tokens = 2 gives [p.3] and [2:05].
            tokens += 2;
        }
        if (line % 23 == 0) notes += QStringLiteral("## Section %1\n").arg(line);
        if (line % 31 == 0) notes += QStringLiteral("> A **quoted** line with `code` [12:34]\n");
        if (line % 20 == 0 && snips < 200) {
            notes += QStringLiteral("![Snip](assets/S%1.png) [p.%2]\n").arg(snips).arg(snips + 1);
            ++snips;
        }
        notes += words + words + QLatin1Char('\n');
    }
    std::printf("notes: %lld characters, %d anchor tokens, %d snip lines\n", qlonglong(notes.size()), tokens,
                snips);
    return notes;
}

// All three are in milliseconds; open runs from before the editor is built to the end of its first
// repaint.
struct Figures {
    double median = 0, p99 = 0, open = 0;
};

// Picks the sample nearest to the rank, without interpolating. With 300 samples, p = 0.99 gives
// index 0.99 * 299 + 0.5 = 296, the fourth largest. The list must not be empty. It is taken by
// value, so sorting leaves the caller's order alone.
double percentile(QList<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * (v.size() - 1) + 0.5))];
}

// Runs one editor through the same opening and typing as the others, so that their figures can be
// compared. make() is called inside the timed part, so filling in the text counts towards open.
// The editor it returns belongs to this function, which deletes it.
Figures measure(const std::function<QTextEdit*()>& make, int keystrokes = 300) {
    Figures f;
    QElapsedTimer open;
    open.start();
    QTextEdit* edit = make();
    edit->resize(380, 900);
    edit->show();
    if (!QTest::qWaitForWindowExposed(edit)) std::fprintf(stderr, "window not exposed\n");
    // repaint() paints before it returns, whereas update() would only schedule the paint and leave
    // it out of the time.
    edit->viewport()->repaint();
    f.open = open.nsecsElapsed() / 1e6;
    // Type in the middle of the notes, where a snip and tokens are on screen.
    QTextCursor c(edit->document());
    c.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    // Lets events left over from opening and moving the cursor run now, so they don't land in the
    // first keystroke's time.
    QTest::qWait(50);
    QList<double> times;
    // Typed one character at a time, this passes through half-finished tokens, an image link and
    // heading marks, so a styling editor has to deal with each partial state.
    const QString keys = QStringLiteral("typing [p.7] ![x](assets/S3.png) ## ");
    for (int i = 0; i < keystrokes; ++i) {
        QElapsedTimer t;
        t.start();
        const QChar ch = keys[i % keys.size()];
        // Every 40th key is Return instead of the next character, which splits the paragraph: 7
        // times in 300 keystrokes, once in 60.
        if (i % 40 == 39)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::keyClick(edit, ch.toLatin1());
        // Paints within the timed span, so each sample covers the key's handling, any restyling
        // done by then and the drawing.
        edit->viewport()->repaint();
        times.append(t.nsecsElapsed() / 1e6);
    }
    f.median = percentile(times, 0.5);
    f.p99 = percentile(times, 0.99);
    delete edit;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // Comes first, so that the environment is set up before QApplication starts and before
    // makeNotes() writes its images.
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    const QString notes = makeNotes();

    const Figures base = measure([&] {
        auto* plain = new QTextEdit;
        plain->setAcceptRichText(false);
        plain->setPlainText(notes);
        return plain;
    });
    // Lives on main's stack and so outlasts the editor that gets its address, which measure()
    // deletes before returning.
    Resource resource(QStringLiteral("Bench"), ResourceKind::pdf);
    resource.setNotes(notes);
    const Figures ours = measure([&] { return new NotesEditor(&resource, [] {}); });
    std::printf(
        "keystroke to painted, median: %.2f ms (plain QTextEdit %.2f ms), goal < 16 ms, ratio %.2fx\n",
        ours.median, base.median, ours.median / base.median);
    std::printf(
        "keystroke to painted, 99th percentile: %.2f ms (plain QTextEdit %.2f ms), goal < 33 ms, ratio "
        "%.2fx\n",
        ours.p99, base.p99, ours.p99 / base.p99);
    std::printf("open to first paint: %.1f ms (plain QTextEdit %.1f ms), ratio %.2fx\n", ours.open, base.open,
                ours.open / base.open);

    // One paragraph of 300 KB with Markdown all along it: a key restyles what it can change, not the
    // whole paragraph, so it costs about what the plain editor's own layout of the paragraph costs.
    QString line;
    // The piece has 60 characters and no line break, so 5,000 copies make exactly 300,000
    // characters in a single text block.
    const QString piece = QStringLiteral("The *idea* of **this part** is `code` at [p.4] and [12:05], ");
    while (line.size() < 300'000)
        line += piece;
    // The long paragraph is measured with 60 keystrokes rather than 300, for all three editors
    // alike.
    const Figures longBase = measure(
        [&] {
            auto* plain = new QTextEdit;
            plain->setAcceptRichText(false);
            plain->setPlainText(line);
            return plain;
        },
        60);
    // The floor Qt itself sets: the same paragraph with the same kinds of styles, set once, no pass.
    const Figures longFormatted = measure(
        [&] {
            auto* formatted = new QTextEdit;
            formatted->setAcceptRichText(false);
            formatted->setPlainText(line);
            QTextCharFormat bold, code, link;
            bold.setFontWeight(QFont::DemiBold);
            code.setFontFamilies({QStringLiteral("monospace")});
            link.setForeground(Qt::blue);
            QTextCursor c(formatted->document());
            // The positions rely on the line being whole copies of piece and on the text being set
            // already. The bold part starts at offset 14, so it is selected at 14 to 27 in the
            // first copy and at 74 to 87 in the second.
            for (qsizetype at = 0; at + piece.size() <= line.size(); at += piece.size()) {
                for (const auto& [what, format] : {std::pair{QStringLiteral("**this part**"), bold},
                                                   std::pair{QStringLiteral("`code`"), code},
                                                   std::pair{QStringLiteral("[p.4]"), link},
                                                   std::pair{QStringLiteral("[12:05]"), link}}) {
                    const qsizetype i = at + piece.indexOf(what);
                    c.setPosition(int(i));
                    // KeepAnchor leaves the anchor at the start of the match, so the format is
                    // merged into just that selection.
                    c.setPosition(int(i + what.size()), QTextCursor::KeepAnchor);
                    c.mergeCharFormat(format);
                }
            }
            return formatted;
        },
        60);
    Resource longResource(QStringLiteral("Long line"), ResourceKind::pdf);
    longResource.setNotes(line);
    // Same text and key count as the two references above: the first ratio below includes the cost
    // of having styles at all, the second mostly what the editor adds beyond them.
    const Figures longOurs = measure([&] { return new NotesEditor(&longResource, [] {}); }, 60);
    std::printf("300 KB marked-up paragraph, keystroke to painted, median: %.2f ms (plain QTextEdit %.2f ms), "
                "ratio %.2fx\n",
                longOurs.median, longBase.median, longOurs.median / longBase.median);
    std::printf("300 KB marked-up paragraph, against the same paragraph styled once without a pass: %.2f ms, "
                "ratio %.2fx\n",
                longFormatted.median, longOurs.median / longFormatted.median);
    std::printf("300 KB marked-up paragraph, open to first paint: %.1f ms (plain QTextEdit %.1f ms), ratio %.2fx\n",
                longOurs.open, longBase.open, longOurs.open / longBase.open);
    // The goals are only printed; missing one doesn't change the exit code.
    return 0;
}
