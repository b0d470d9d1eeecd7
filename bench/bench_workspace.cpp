// Opens a PDF resource into the Workspace and goes back to the Library, 100 times, and reports the
// process's resident memory after the first 10 rounds and after all of them (it should stay flat).
#include "app/AppState.h"
#include "library/AddResources.h"
#include "model/Models.h"
#include "model/Store.h"
#include "shell/AppDelegate.h"
#include "shell/QuillmereApp.h"
#include "shell/RootView.h"
#include "shell/StudyWindow.h"
#include "support/TestEnvironment.h"
#include "workspace/WorkspaceView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// Takes the second field of statm, the resident page count, and scales it to KiB: 500 pages of
// 4096 bytes give 2000. Returns -1 when the file does not open or has no second field.
long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The painter is declared after the writer and so destroyed first, which ends the painting before
// the writer closes the file. The PDF is therefore complete once the function has returned.
QString writePdf(const QString& folder, int pages) {
    const QString path = folder + QStringLiteral("/bench.pdf");
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts on its first page, so 20 pages take 19 calls.
        if (i) writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 12));
        for (int line = 0; line < 40; ++line)
            painter.drawText(200, 300 + line * 220,
                             QStringLiteral("Page %1, line %2 of a study text.").arg(i + 1).arg(line));
    }
    return path;
}

// Deleting one object can queue the deletion of others, so the loop runs five times and leaves
// time for events between the passes.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}
} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!sharedContainer()) {
        std::fprintf(stderr, "store: %s\n", qPrintable(sharedContainerError()));
        return 1;
    }
    addToLibrary({QUrl::fromLocalFile(writePdf(dir.path(), 20))});
    // The copy runs off the main thread.
    if (!QTest::qWaitFor([] { return !mainContext()->fetch<Resource>().isEmpty(); }, 30000)) return 1;
    Resource* resource = mainContext()->fetch<Resource>().value(0);
    if (!resource) return 1;
    StudyWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the study window never showed\n");
        return 1;
    }
    // An argument below 20, or one that atoi reads as 0, becomes 20. That keeps the divisor rounds
    // - 10 above zero and makes sure index 9 is reached.
    const int rounds = argc > 1 ? std::max(20, atoi(argv[1])) : 100;
    long afterWarmUp = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        AppState::shared().open(resource);
        QTest::qWait(30);
        AppState::shared().backToLibrary();
        settle();
        // Index 9 is the tenth round. With 100 rounds, growth of 900 KiB after this point prints
        // as +10.0 KiB per round.
        if (i == 9) afterWarmUp = residentKiB();
    }
    const long end = residentKiB();
    // The time includes the fixed waits, 30 ms after opening and five times 20 ms in settle(), so
    // about 130 ms of each round is waiting.
    std::printf("workspace open and back, %d rounds: %.1f ms per round\n", rounds,
                timer.elapsed() / double(rounds));
    std::printf("  resident memory after 10 rounds %ld KiB, after %d rounds %ld KiB (%+ld KiB, %+.1f KiB per "
                "round)\n",
                afterWarmUp, rounds, end, end - afterWarmUp, (end - afterWarmUp) / double(rounds - 10));
    return 0;
}
