// Opening a PDF of over a thousand pages from the Library, in the real window: how long the GUI thread is
// blocked at most between the click and the first page shown (goal: never over 16 ms), the time to the
// first page against pdftoppm rendering page 1 of the same file in the same run, and resident memory over
// twenty rounds of opening, scrolling 50 pages and going back (goal: round 20 within 10 MB of round 2) and
// over a scroll of 200 pages (goal: at most 150 MB above the value right after opening).
// Usage: bench_pdf_open [file.pdf]  (default: a generated 1,000-page book)
#include "support/PdfFixtures.h"
#include "support/RawPdfWriter.h"
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "model/Models.h"
#include "model/Store.h"
#include "shell/StudyWindow.h"
#include "viewers/pdf/StudyPDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kPages = 1000;
constexpr int kRounds = 20;

double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * double(sysconf(_SC_PAGESIZE)) / 1e6 : -1;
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

// The longest time the event loop went without running a 1 ms timer, while it runs.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return std::max(m_longest, m_since.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

StudyPDFView* openedView(StudyWindow& window) {
    for (StudyPDFView* v : window.findChildren<StudyPDFView*>()) {
        if (v->isVisible()) return v;
    }
    return nullptr;
}

// Opens the resource as a click in the Library does and waits for the first page image.
StudyPDFView* openAndWait(StudyWindow& window, Resource* resource, double* firstPageMs = nullptr,
                          double* openCallMs = nullptr) {
    QElapsedTimer t;
    t.start();
    AppState::shared().open(resource);
    if (openCallMs) *openCallMs = t.nsecsElapsed() / 1e6;
    StudyPDFView* view = nullptr;
    while (t.elapsed() < 30000) {
        QTest::qWait(2);
        view = openedView(window);
        if (view && view->pageCount() > 0 && view->hasPageImage(view->currentPage())) break;
    }
    if (firstPageMs) *firstPageMs = t.nsecsElapsed() / 1e6;
    return view;
}

void scrollPages(StudyPDFView* view, int pages) {
    QScrollBar* bar = view->verticalScrollBar();
    const int target = std::min(view->currentPage() + pages, view->pageCount() - 1);
    while (view->currentPage() < target && bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + view->viewport()->height() / 2);
        QElapsedTimer t;
        t.start();
        while (!view->isRenderComplete() && t.elapsed() < 2000)
            QTest::qWait(2);
    }
}

void back() {
    AppState::shared().backToLibrary();
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : writeBook(dir.path());
    if (path.isEmpty() || !mainContext()) return 1;
    Resource* resource = PdfFixtures::importPdf(path, QStringLiteral("Bench"));
    if (!resource) return 1;
    StudyWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    // Opening: the longest block of the GUI thread from the click to the first page shown.
    QList<double> blocked, firstPage, openCall;
    int dpi = 0;
    for (int run = 0; run < 4; ++run) {
        Heartbeat beat;
        beat.start();
        double ms = 0, call = 0;
        StudyPDFView* view = openAndWait(window, resource, &ms, &call);
        blocked.append(beat.stop());
        firstPage.append(ms);
        openCall.append(call);
        if (view && !dpi) dpi = int(std::lround(72 * view->scaleFactor() * view->devicePixelRatioF()));
        back();
    }
    std::sort(firstPage.begin(), firstPage.end());
    QList<double> reference;
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                 QStringLiteral("-r"), QString::number(std::max(dpi, 72)), path,
                 dir.path() + QStringLiteral("/out")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) break;
        reference.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(reference.begin(), reference.end());
    const double worstBlock = *std::max_element(blocked.begin(), blocked.end());
    std::printf("file: %s, %.1f MB\n", qPrintable(QFileInfo(path).fileName()), QFileInfo(path).size() / 1e6);
    std::printf(
        "GUI thread blocked at most %.1f ms between the click and the first page shown (goal under 16 "
        "ms): ratio %.2fx\n",
        worstBlock, worstBlock / 16.0);
    std::printf("  of which the open call itself (the Workspace built and shown): at most %.1f ms\n",
                *std::max_element(openCall.begin(), openCall.end()));
    if (!reference.isEmpty()) {
        const double ours = firstPage[firstPage.size() / 2], theirs = reference[reference.size() / 2];
        std::printf("click to first page shown: median %.1f ms; pdftoppm page 1 at %d dpi: median %.1f ms; "
                    "ratio %.2fx\n",
                    ours, dpi, theirs, ours / theirs);
    }

    // Memory over rounds of opening, scrolling 50 pages and going back.
    QList<double> rss;
    for (int round = 1; round <= kRounds; ++round) {
        if (StudyPDFView* view = openAndWait(window, resource)) scrollPages(view, 50);
        back();
        rss.append(residentMB());
        std::fprintf(stderr, "round %d: %.0f MB\n", round, rss.last());
    }
    std::printf("resident memory after each round of open, scroll 50 pages, back (MB):");
    for (double v : rss)
        std::printf(" %.0f", v);
    std::printf("\nround 20 %.1f MB against round 2 %.1f MB: %+.1f MB (goal within 10 MB): ratio %.2fx\n",
                rss.last(), rss[1], rss.last() - rss[1], std::abs(rss.last() - rss[1]) / 10.0);

    // A long scroll: what the view holds stays near the view.
    StudyPDFView* view = openAndWait(window, resource);
    const double opened = residentMB();
    if (view) scrollPages(view, 200);
    const double scrolled = residentMB();
    std::printf("after scrolling 200 pages %.1f MB, right after opening %.1f MB: %+.1f MB (goal at most 150 "
                "MB): ratio %.2fx; page images held %d\n",
                scrolled, opened, scrolled - opened, (scrolled - opened) / 150.0,
                view ? view->cachedPageCount() : 0);
    back();
    return 0;
}
