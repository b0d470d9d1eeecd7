// Searching a text PDF of over a thousand pages for a word on every page: the longest block of the GUI
// thread while the search runs (goal under 16 ms), the time to the first match shown and to all matches,
// against `pdftotext file - | grep -c word` in the same run (goal for all matches at most 1.5x).
// Usage: bench_pdf_search [file.pdf word]  (default: a generated 1,000-page book and "Chapter")
#include "support/PdfFixtures.h"
#include "support/RawPdfWriter.h"
#include "support/TestEnvironment.h"

#include "app/ViewerBridge.h"
#include "model/Models.h"
#include "model/Store.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPages = 1000;

QString writeBook(const QString& dir) {
    RawPdfWriter w;
    for (int i = 0; i < kPages; ++i) {
        QList<QByteArray> lines{"Chapter " + QByteArray::number(i / 20 + 1) + ", page " +
                                QByteArray::number(i + 1)};
        for (int k = 0; k < 44; ++k)
            lines.append("Line " + QByteArray::number(k + 1) +
                         ": the light reactions split water and store energy in ATP and NADPH for later.");
        w.addPage(RawPdfWriter::textPage(lines, 11));
    }
    const QString path = dir + QStringLiteral("/book.pdf");
    return w.write(path) ? path : QString();
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[1]) : writeBook(dir.path());
    const QString word = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Chapter");
    if (path.isEmpty() || !mainContext()) return 1;
    Resource* resource = PdfFixtures::importPdf(path, QStringLiteral("Bench"));
    if (!resource) return 1;

    // The reference first, so both read the file from the page cache.
    QElapsedTimer t;
    t.start();
    QProcess reference;
    reference.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("pdftotext \"$0\" - | grep -c \"$1\""), path, word});
    if (!reference.waitForFinished(300000)) return 1;
    const double referenceMs = t.nsecsElapsed() / 1e6;
    const QByteArray lines = reference.readAllStandardOutput().trimmed();

    ViewerBridge bridge;
    PDFController controller;
    controller.pdfView()->resize(1000, 800);
    controller.pdfView()->show();
    if (!QTest::qWaitForWindowExposed(controller.pdfView())) return 1;
    controller.attach(resource, &bridge);
    while (!controller.restored())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (!controller.pdfView()->isRenderComplete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    double longest = 0;
    QElapsedTimer since;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    double firstMs = -1;
    QObject::connect(&controller, &PDFController::searchResultsChanged, [&] {
        if (firstMs < 0 && !controller.searchResults().isEmpty()) firstMs = t.nsecsElapsed() / 1e6;
    });
    since.start();
    beat.start();
    t.restart();
    controller.search(word);
    while (controller.searching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double allMs = t.nsecsElapsed() / 1e6;
    beat.stop();

    std::printf("file: %s, %d pages; word \"%s\": %lld matches (pdftotext lines with it: %s)\n",
                qPrintable(QFileInfo(path).fileName()), controller.pageCount(), qPrintable(word),
                qint64(controller.searchResults().size()), lines.constData());
    std::printf("GUI thread blocked at most %.1f ms during the search (goal under 16 ms): ratio %.2fx\n",
                longest, longest / 16.0);
    std::printf("first match shown after %.1f ms; all matches after %.1f ms; pdftotext | grep -c %.1f ms: "
                "ratio %.2fx (goal at most 1.5x)\n",
                firstMs, allMs, referenceMs, allMs / referenceMs);
    return 0;
}
