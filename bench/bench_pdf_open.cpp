// Time to the first rendered page of a 1,000-page PDF in the page view, against pdftoppm rendering
// page 1 of the same file at the same resolution (to an uncompressed image), in the same run. Also reports
// how much of the file opening read.
#include "support/RawPdfWriter.h"

#include "viewers/pdf/StudyPDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPages = 1000;
constexpr int kRuns = 7;
constexpr QSize kViewSize(1000, 800);

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Bytes this process has read through read() so far (page cache included).
qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

QString writeBook(const QString& dir) {
    RawPdfWriter w;
    for (int i = 0; i < kPages; ++i) {
        QList<QByteArray> lines{"Chapter " + QByteArray::number(i / 20 + 1) + ", page " +
                                QByteArray::number(i + 1)};
        for (int k = 0; k < 44; ++k)
            lines.append("Line " + QByteArray::number(k + 1) +
                         ": the light reactions split water and store energy in ATP and NADPH for later.");
        RawPdfWriter::Page page = RawPdfWriter::textPage(lines, 11);
        for (int k = 0; k < 12; ++k)
            page.content += RawPdfWriter::box(QRectF(72 + 40 * k, 60, 30, 20), 0.2 + 0.05 * k);
        w.addPage(page);
    }
    const QString path = dir + QStringLiteral("/book.pdf");
    return w.write(path) ? path : QString();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = writeBook(dir.path());
    if (path.isEmpty()) return 1;
    const qint64 fileSize = QFileInfo(path).size();

    // The resolution the view renders page 1 at when it fits a 1000-pixel-wide view.
    StudyPDFView probe;
    probe.resize(kViewSize);
    probe.show();
    const double extent = probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe);
    const double scale = (kViewSize.width() - extent - 2 * StudyPDFView::kPageMargin) / 612.0;
    const int dpi = int(std::lround(72 * scale * probe.devicePixelRatioF()));

    QList<double> ours, theirs;
    qint64 readDuringOpen = 0;
    qint64 readSettled = 0;
    for (int run = 0; run < kRuns + 1; ++run) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                 QStringLiteral("-r"), QString::number(dpi), path, dir.path() + QStringLiteral("/out")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::printf("pdftoppm failed\n");
            return 1;
        }
        const double pdftoppm = t.nsecsElapsed() / 1e6;

        StudyPDFView view;
        view.resize(kViewSize);
        view.show();
        QCoreApplication::processEvents();
        QSignalSpy rendered(&view, &StudyPDFView::pageRendered);
        const qint64 before = bytesRead();
        t.restart();
        QPdfDocument document;
        document.load(path);
        view.setDocument(&document, path);
        while (rendered.isEmpty())
            rendered.wait(1000);
        view.viewport()->repaint();
        const double first = t.nsecsElapsed() / 1e6;
        if (run == 0) {
            readDuringOpen = bytesRead() - before;
            // Until the view has read every page's size in the background.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            readSettled = bytesRead() - before;
            continue; // warm-up of both
        }
        ours.append(first);
        theirs.append(pdftoppm);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("file: %d pages, %.1f MB; first page at %d dpi\n", kPages, fileSize / 1e6, dpi);
    std::printf("page view, open to first page painted: median %.1f ms (runs:", a);
    for (double v : ours)
        std::printf(" %.1f", v);
    std::printf(")\npdftoppm -f 1 -l 1 (ppm), whole process: median %.1f ms (runs:", b);
    for (double v : theirs)
        std::printf(" %.1f", v);
    std::printf(")\nratio %.2fx (goal at most 1.2x)\n", a / b);
    std::printf(
        "read while opening and rendering page 1: %.2f MB of %.1f MB (%.1f %%); 1.5 s later, with every "
        "page's size known and the neighbours rendered: %.2f MB\n",
        readDuringOpen / 1e6, fileSize / 1e6, 100.0 * readDuringOpen / fileSize, readSettled / 1e6);
    return 0;
}
