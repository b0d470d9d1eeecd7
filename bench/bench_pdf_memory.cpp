// Memory of the whole application around a long manual: resident size in the Library, after rounds of
// reading at the highest zoom and back to fit-width, after a search for a common word and clearing it,
// and back in the Library (goal: within 10 MB of the Library's figure before the document was opened).
// Usage: bench_pdf_memory [file.pdf [rounds]]  (default: the R reference manual, else the libtasn1 one)
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include "app/AppState.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/FreedMemory.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyWindow.h"
#include "viewers/pdf/PDFController.h"
#include "viewers/pdf/PDFViewer.h"
#include "viewers/pdf/StudyPDFView.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace {

double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1 << 20) : 0;
}

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The event loop runs for a while (freed memory is handed back a moment after the last release). Without
// exec() Qt never deletes objects left to deleteLater (the closed Workspace), so that is done here.
void settle(int ms = 1500) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char** argv) {
    shareMemoryHeaps(); // as the program does
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                            : QStringLiteral("/usr/share/doc/r-doc-pdf/manual/refman.pdf");
    if (argc <= 1 && !QFileInfo::exists(path)) path = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    if (!mainContext()) return 1;
    Resource* resource = PdfFixtures::importPdf(path, QStringLiteral("Manual"));
    if (!resource) return 1;
    QuillmereApp quillmere;
    StudyWindow* window = quillmere.window();
    if (!waitFor([&] { return window->isVisible(); })) return 1;
    // Once opened and closed first: what the first document loads for good (fonts, the engines' own
    // tables) is not counted.
    PDFController* controller = nullptr;
    auto openIt = [&] {
        AppState::shared().open(resource);
        return waitFor([&] {
            WorkspaceView* ws = window->root()->workspace();
            auto* viewer = ws ? qobject_cast<PDFViewer*>(ws->viewer()) : nullptr;
            controller = viewer ? viewer->controller() : nullptr;
            return controller && controller->restored() && controller->pdfView()->isRenderComplete();
        });
    };
    auto backToLibrary = [&] {
        AppState::shared().backToLibrary();
        waitFor([&] { return !window->root()->workspace(); });
        settle(2500);
    };
    settle();
    const double bare = residentMB();
    if (!openIt()) return 1;
    settle();
    backToLibrary();
    const double library = residentMB();

    if (!openIt()) return 1;
    StudyPDFView* view = controller->pdfView();
    const int pages = view->pageCount();
    settle();
    const double opened = residentMB();

    double peak = 0;
    for (int round = 0; round < rounds; ++round) {
        view->setScaleFactor(StudyPDFView::kMaxScale);
        for (int k = 0; k < 4; ++k) {
            view->goToDestination(PDFDestination{(10 + 7 * round + k) % pages, QPointF(72, 120), true});
            waitFor([&] { return view->isRenderComplete(); });
            peak = std::max(peak, residentMB());
        }
        view->setAutoScales(true);
        waitFor([&] { return view->isRenderComplete(); });
    }
    settle();
    const double afterZoom = residentMB();

    controller->search(QStringLiteral("the"));
    waitFor([&] { return !controller->searching(); }, 120000);
    const qsizetype matches = controller->searchResults().size();
    const double searched = residentMB();
    controller->clearSearch();
    settle();
    const double afterSearch = residentMB();

    backToLibrary();
    const double back = residentMB();

    std::printf("%s, %d pages\n", qPrintable(QFileInfo(path).fileName()), pages);
    std::printf("resident MB: library %.1f before the first document, %.1f after it; opened again %.1f, "
                "peak at 8x %.1f, after %d rounds at 8x and back to fit %.1f (%+.1f from opened)\n",
                bare, library, opened, peak, rounds, afterZoom, afterZoom - opened);
    std::printf("search \"the\": %lld matches, %.1f while shown, %.1f after clearing (%+.1f from before it)\n",
                qint64(matches), searched, afterSearch, afterSearch - afterZoom);
    std::printf("back in the Library %.1f: %+.1f MB from before opening, goal within 10 MB: ratio %.2fx\n", back,
                back - library, (back - library) / 10.0);
    return 0;
}
