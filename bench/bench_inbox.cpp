// The Library's Parking Lot with 10,000 captures against the same inbox with 10: time to first paint of
// the inbox (goal within 1.5x). Each size runs in a child process of its own on a fresh data folder, the
// two alternated, each child timing several first paints; compared by their medians. The memory a first
// inbox adds is reported beside it.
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

double firstPaintMs(long* addedKiB = nullptr) {
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    auto* inbox = new CaptureInbox(CaptureKind::thought);
    inbox->resize(800, 700);
    inbox->show();
    if (!QTest::qWaitForWindowExposed(inbox)) std::fprintf(stderr, "not exposed\n");
    inbox->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    if (addedKiB) *addedKiB = residentKiB() - before;
    delete inbox;
    QCoreApplication::processEvents();
    return ms;
}

// In the child: the median first paint of an inbox of count captures, and the memory the first added.
int runChild(int count) {
    if (!mainContext()) return 1;
    mainContext()->setAutosaveEnabled(false);
    addCaptures(count);
    long addedKiB = 0;
    firstPaintMs(&addedKiB); // also warms fonts, styles and icons
    QList<double> paints;
    for (int i = 0; i < paintsPerRun; ++i)
        paints.append(firstPaintMs());
    std::printf("%f %ld\n", median(paints), addedKiB);
    return 0;
}

std::optional<std::pair<double, long>> runSize(int count) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(countVariable), QString::number(count));
    env.insert(QStringLiteral("QUILLMERE_HOME"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) return std::nullopt;
    return std::pair{parts[0].toDouble(), parts[1].toLong()};
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(countVariable)) {
        QApplication app(argc, argv);
        return runChild(qEnvironmentVariableIntValue(countVariable));
    }
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    QList<double> large, small;
    long largeKiB = 0, smallKiB = 0;
    for (int run = 0; run < childRuns; ++run) {
        const auto s = runSize(smallCount);
        const auto l = runSize(largeCount);
        if (!s || !l) {
            std::fprintf(stderr, "bench_inbox: a child run failed\n");
            return 1;
        }
        small.append(s->first);
        large.append(l->first);
        smallKiB = s->second;
        largeKiB = l->second;
    }
    const double a = median(large), b = median(small);
    std::printf(
        "inbox first paint: %d captures %.1f ms, %d captures %.1f ms (medians), goal 1.5x, ratio %.2fx\n",
        largeCount, a, smallCount, b, a / b);
    std::printf("resident memory added by a first inbox: %d captures %ld KiB, %d captures %ld KiB\n",
                largeCount, largeKiB, smallCount, smallKiB);
    return 0;
}
