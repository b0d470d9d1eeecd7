// The Markdown export of a resource with 1,000 snip images (real PNGs of about 100 KB) and 1 MB of
// notes, against `cp -r` of the same images in the same run (goal at most 1.5x); and the notes preview
// of those notes from made to shown, against the notes editor showing the same text.
#include "app/AppState.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/Export.h"
#include "notes/NotesEditor.h"
#include "notes/NotesPreview.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int snipCount = 1000;
constexpr int runs = 3;
// Compared with QString::size() in makeNotes, which counts UTF-16 units. The literal text there is
// ASCII, so one unit of it is one byte once written as UTF-8.
constexpr qsizetype notesBytes = 1 << 20;

// Appends whole sections until the limit is reached, so the result ends on a complete section and
// runs slightly past notesBytes.
QString makeNotes(const QStringList& snipNames) {
    QString notes;
    int i = 0;
    while (notes.size() < notesBytes) {
        // Each arg() call fills the lowest-numbered marker left, so the calls must stay in the
        // order %1 to %4. For i = 61 the section links to p.62 and 1:01, the seconds padded to two
        // digits.
        notes +=
            QStringLiteral("## Section %1\n\nThe *idea* of part %1 is **this**, see [p.%2] and [%3:%4] or "
                           "`code %1` and [a link](https://example.org/%1).\n- first point [40%]\n"
                           "- second point with some more words to wrap the line across the panel\n"
                           "> a quoted highlight from page %2 [p.%2]\n\n")
                .arg(i)
                .arg(i % 300 + 1)
                .arg(i % 60)
                .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 10 == 0) notes += QStringLiteral("```\nrecognised text %1\n  indented\n```\n").arg(i);
        // Every fifth section takes the next image: i = 0, 5, 10 give names 0, 1, 2. The modulo
        // keeps the index in range however many sections are needed, and the empty check keeps it
        // from dividing by zero.
        if (i % 5 == 0 && !snipNames.isEmpty())
            notes += QStringLiteral("![Snip](assets/") + snipNames[(i / 5) % snipNames.size()] +
                     QStringLiteral(") [p.3]\n");
        ++i;
    }
    return notes;
}

// Sorts its own copy, so the caller's samples keep their order. The vector must not be empty; with
// three runs the result is v[1], which drops one unusually slow or fast run.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    ModelContext* context = mainContext();
    if (!context) return 1;
    context->setAutosaveEnabled(false);

    // About 100 KB of incompressible pixels per image.
    std::printf("writing %d snip images…\n", snipCount);
    QStringList names;
    auto* resource = new Resource(QStringLiteral("Benchmark resource"), ResourceKind::web);
    resource->setUrlString(QStringLiteral("https://example.org/article"));
    context->insert(resource);
    qint64 imageBytes = 0;
    for (int i = 0; i < snipCount; ++i) {
        // 184 x 184 pixels at 3 bytes each make 101,568 bytes. Random bytes hardly compress, so
        // the PNG stays close to that size.
        QImage image(184, 184, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            // Goes by bytes, not pixels, so all three colour channels get random values. A row is
            // 184 x 3 = 552 bytes, a multiple of four, and so has no padding.
            for (int x = 0; x < image.bytesPerLine(); ++x)
                line[x] = uchar(QRandomGenerator::global()->generate());
        }
        // The same name goes to the file, the Snip and the image links in the notes, and these
        // must agree.
        const QString name = newDataFileName(QStringLiteral(".png"));
        const QString path = snipsFolderURL() + QLatin1Char('/') + name;
        image.save(path, "PNG");
        imageBytes += QFileInfo(path).size();
        names << name;
        auto* snip = new Snip(name, Anchor::page(i % 300));
        context->insert(snip);
        snip->setResource(resource);
        snip->setOcrText(QStringLiteral("recognised text of snip %1").arg(i));
        snip->setOcrDone(true);
    }
    const QString notes = makeNotes(names);
    resource->setNotes(notes);
    std::printf("images: %.1f MB (%.0f KB each); notes: %.2f MB in %lld lines\n", imageBytes / 1e6,
                imageBytes / 1e3 / snipCount, notes.toUtf8().size() / 1e6,
                qlonglong(notes.count(QLatin1Char('\n'))));

    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        // Both folders are new in each run and are removed at the end of the loop body, after the
        // last clock reading, so neither side writes over earlier files and the clean-up is not
        // timed.
        QTemporaryDir a, b;
        QElapsedTimer t;
        t.start();
        const QString folder = writeMarkdownExport(resource, a.path());
        ours.push_back(t.nsecsElapsed() / 1e6);
        // The time is already taken, so this check costs the export nothing. It wants one file in
        // assets for each snip; a missing folder lists as empty and fails too.
        if (folder.isEmpty() ||
            QDir(folder + QStringLiteral("/assets")).entryList(QDir::Files).size() != snipCount) {
            std::printf("export failed\n");
            return 1;
        }
        t.restart();
        // execute() blocks until cp has ended, so the time includes starting the process. A cp
        // that cannot start or crashes gives a negative code, which the check on rc also catches.
        const int rc = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), snipsFolderURL(),
                                                                b.path() + QStringLiteral("/copy")});
        theirs.push_back(t.nsecsElapsed() / 1e6);
        if (rc != 0) return 1;
    }
    QElapsedTimer doc;
    doc.start();
    // Builds the document once more on its own, after the timed exports. The figure is a single
    // sample for comparison and not a part cut out of the medians.
    const qsizetype docSize = markdownDocument(resource).size();
    std::printf("(of which the document, %lld characters: %.1f ms)\n", qlonglong(docSize),
                doc.nsecsElapsed() / 1e6);
    const double e = median(ours), c = median(theirs);
    // The ratio is export over copy: 300 ms against 200 ms would print 1.50x. Missing the goal
    // does not change the exit code.
    std::printf(
        "export: %.1f ms, cp -r of the images: %.1f ms (medians of %d)\nratio %.2fx (goal at most 1.5x)\n", e,
        c, runs, e / c);

    // Preview and editor of the same notes, from made to shown.
    std::vector<double> preview, editor;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        {
            // The inner block destroys the preview before the editor is built, so the two never
            // share the screen. The sample is pushed inside the block, which leaves the
            // destruction out of it.
            NotesPreview view(notes, {});
            view.resize(360, 780);
            view.show();
            if (!QTest::qWaitForWindowExposed(&view)) return 1;
            // Exposure only means that the window system has put the window up. repaint() paints
            // at once, so a full paint is sure to be within the time.
            view.repaint();
            preview.push_back(t.nsecsElapsed() / 1e6);
        }
        // Handles what the closed window left in the event queue before the clock restarts, so
        // that it is not charged to the editor.
        QCoreApplication::processEvents();
        t.restart();
        {
            // The editor takes its text from the resource, where setNotes() put the same string
            // that the preview was given directly.
            NotesEditor view(resource, {});
            view.resize(360, 780);
            view.show();
            if (!QTest::qWaitForWindowExposed(&view)) return 1;
            view.repaint();
            editor.push_back(t.nsecsElapsed() / 1e6);
        }
        QCoreApplication::processEvents();
    }
    QElapsedTimer parse;
    parse.start();
    // Parsed again on its own after the views are gone; this single sample is not subtracted from
    // the preview's time.
    const auto blocks = NotesPreview::blocks(notes);
    const double parseMs = parse.nsecsElapsed() / 1e6;
    const double p = median(preview), ed = median(editor);
    std::printf("(of which the block parse of %lld blocks: %.0f ms)\n", qlonglong(blocks.size()), parseMs);
    std::printf("preview of 1 MB of notes: %.0f ms to shown, the editor with the same notes: %.0f ms\n"
                "ratio %.2fx (no goal; reported)\n",
                p, ed, p / ed);
    return 0;
}
