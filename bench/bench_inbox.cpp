// The Library's Parking Lot with 10,000 captures against the same inbox with 10: time to first paint of
// the inbox (goal within 1.5x). Ten captures fill less than half of the window, so the large inbox
// builds and paints more rows than the reference; it is also set beside an inbox of 60 captures, which
// fills the same window with the same rows, to tell the cost of the number of captures from the cost
// of a full screen. Each size runs in a child process of its own on a fresh data folder, the sizes
// alternated, each child timing several first paints; compared by their medians. The rows built for the
// first paint and the memory a first inbox adds are reported beside them.
#include "library/CaptureInbox.h"
#include "model/Models.h"
#include "model/Store.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int largeCount = 10000;
constexpr int smallCount = 10;
constexpr int fullViewCount = 60; // more than the window shows
constexpr int childRuns = 3;    // per size, alternated
constexpr int paintsPerRun = 7; // first paints timed in each child
const char* const countVariable = "BENCH_INBOX_COUNT";

long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Captures of the usual mix: short and long texts, some done, some with a context label, and a few in
// the other queue.
void addCaptures(int count) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
    for (int i = 0; i < count + count / 10; ++i) {
        const QString text = i % 4 == 0
                                 ? QStringLiteral("A longer parked thought number %1 that wraps onto a "
                                                  "second line in the inbox, as real ones often do")
                                       .arg(i)
                                 : QStringLiteral("Parked thought %1").arg(i);
        auto* c = new CaptureItem(text, i < count ? CaptureKind::thought : CaptureKind::lookup);
        mainContext()->insert(c);
        c->setCreatedAt(start.addSecs(i * 60));
        c->setIsDone(i % 5 == 0);
        if (i % 2) c->setContextLabel(QStringLiteral("Linear Algebra · p.%1").arg(i % 300 + 1));
    }
}

struct Paint {
    double ms = 0;
    long addedKiB = 0;
    int rows = 0; // built for the first paint
};

Paint firstPaint() {
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    auto* inbox = new CaptureInbox(CaptureKind::thought);
    inbox->resize(800, 700);
    inbox->show();
    if (!QTest::qWaitForWindowExposed(inbox)) std::fprintf(stderr, "not exposed\n");
    inbox->repaint();
    Paint paint{t.nsecsElapsed() / 1e6, residentKiB() - before, int(inbox->rows().size())};
    delete inbox;
    QCoreApplication::processEvents();
    return paint;
}

// In the child: the median first paint of an inbox of count captures, and the memory the first added.
int runChild(int count) {
    if (!mainContext()) return 1;
    mainContext()->setAutosaveEnabled(false);
    addCaptures(count);
    const Paint first = firstPaint(); // also warms fonts, styles and icons
    QList<double> paints;
    for (int i = 0; i < paintsPerRun; ++i)
        paints.append(firstPaint().ms);
    std::printf("%f %ld %d\n", median(paints), first.addedKiB, first.rows);
    return 0;
}

std::optional<Paint> runSize(int count) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(countVariable), QString::number(count));
    env.insert(QStringLiteral("QUILLMERE_HOME"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3) return std::nullopt;
    return Paint{parts[0].toDouble(), parts[1].toLong(), parts[2].toInt()};
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(countVariable)) {
        QApplication app(argc, argv);
        return runChild(qEnvironmentVariableIntValue(countVariable));
    }
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    const int counts[] = {largeCount, smallCount, fullViewCount};
    QList<double> times[3];
    Paint last[3];
    for (int run = 0; run < childRuns; ++run) {
        for (int i = 0; i < 3; ++i) {
            const auto paint = runSize(counts[i]);
            if (!paint) {
                std::fprintf(stderr, "bench_inbox: a child run failed\n");
                return 1;
            }
            times[i].append(paint->ms);
            last[i] = *paint;
        }
    }
    const double large = median(times[0]), small = median(times[1]), full = median(times[2]);
    std::printf(
        "inbox first paint: %d captures %.1f ms, %d captures %.1f ms (medians), goal 1.5x, ratio %.2fx\n",
        largeCount, large, smallCount, small, large / small);
    std::printf("  against a full view: %d captures %.1f ms, ratio %.2fx\n", fullViewCount, full, large / full);
    std::printf("rows built for the first paint: %d captures %d, %d captures %d, %d captures %d\n", largeCount,
                last[0].rows, smallCount, last[1].rows, fullViewCount, last[2].rows);
    std::printf("resident memory added by a first inbox: %d captures %ld KiB, %d captures %ld KiB\n",
                largeCount, last[0].addedKiB, smallCount, last[1].addedKiB);
    return 0;
}
