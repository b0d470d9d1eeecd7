// Scrolling a 100-page text PDF in the page view: the median time to render one page at fit-width (on
// the renderer's thread), and how long the GUI thread is busy per scroll step (scroll and paint), with
// one step per 60 Hz frame.
#include "support/RawPdfWriter.h"

#include "support/TestEnvironment.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPages = 100;
constexpr QSize kViewSize(1000, 800);
constexpr int kStep = 120; // one wheel notch: three lines of 40 pixels
constexpr int kFrameMs = 16;

double percentile(QList<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size()))];
}

QString writeText(const QString& dir) {
    RawPdfWriter w;
    for (int i = 0; i < kPages; ++i) {
        QList<QByteArray> lines{"Section " + QByteArray::number(i + 1)};
        for (int k = 0; k < 48; ++k)
            lines.append("In the stroma the Calvin cycle fixes carbon dioxide into sugars, line " +
                         QByteArray::number(k + 1) + " of page " + QByteArray::number(i + 1) + ".");
        w.addPage(RawPdfWriter::textPage(lines, 10));
    }
    const QString path = dir + QStringLiteral("/text.pdf");
    return w.write(path) ? path : QString();
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = writeText(dir.path());
    QPdfDocument document;
    if (path.isEmpty() || document.load(path) != QPdfDocument::Error::None) return 1;

    // The fit-width scale of the view, found before any renderer runs.
    double scale = 1;
    {
        StudyPDFView probe;
        probe.resize(kViewSize);
        probe.show();
        probe.setDocument(&document, path);
        scale = probe.scaleFactor() * probe.viewport()->devicePixelRatioF();
    }

    // Rendering one page at fit-width, as the renderer does it (engine, paper, colour transform).
    QPdfDocument own;
    own.load(path);
    QList<double> engine, render, renderDark;
    const QSize pixels((QSizeF(612, 792) * scale).toSize());
    for (int page = 0; page < kPages; ++page) {
        QElapsedTimer t;
        t.start();
        own.render(page, pixels);
        engine.append(t.nsecsElapsed() / 1e6);
        t.restart();
        PDFPageRenderer::renderPage(own, PDFRenderJob{page, pixels, QRect(), PDFColorMatrix(), 0});
        render.append(t.nsecsElapsed() / 1e6);
        t.restart();
        PDFPageRenderer::renderPage(
            own, PDFRenderJob{page, pixels, QRect(), PDFColorMatrix::forTheme(PDFTheme::dark), 0});
        renderDark.append(t.nsecsElapsed() / 1e6);
    }

    // Scrolling through the whole document one wheel notch at a time, painting each step at once while
    // the renderer works in the background.
    StudyPDFView view;
    view.resize(kViewSize);
    view.setDocument(&document, path);
    view.show();
    QCoreApplication::processEvents();
    QList<double> blocked;
    QScrollBar* bar = view.verticalScrollBar();
    int missing = 0;
    for (int value = 0; value <= bar->maximum(); value += kStep) {
        QElapsedTimer t;
        t.start();
        bar->setValue(value);
        view.viewport()->repaint();
        blocked.append(t.nsecsElapsed() / 1e6);
        missing += view.isRenderComplete() ? 0 : 1;
        // The rest of the frame: the event loop delivers finished pages.
        while (t.elapsed() < kFrameMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, kFrameMs);
    }

    std::printf("%d text pages at fit-width (%dx%d pixels)\n", kPages, pixels.width(), pixels.height());
    std::printf(
        "render one page: median %.2f ms, 95th percentile %.2f ms; with the dark theme median %.2f ms; "
        "the PDF engine's part median %.2f ms\n",
        percentile(render, 0.5), percentile(render, 0.95), percentile(renderDark, 0.5),
        percentile(engine, 0.5));
    std::printf("GUI thread per scroll step of %d px, one per %d ms frame (%lld steps): median %.3f ms, 95th "
                "percentile %.3f ms, "
                "max %.3f ms (goal under 16 ms)\n",
                kStep, kFrameMs, qint64(blocked.size()), percentile(blocked, 0.5), percentile(blocked, 0.95),
                percentile(blocked, 1.0));
    std::printf("steps painted before their page image had arrived (drawn as blank paper): %d\n", missing);
    return 0;
}
