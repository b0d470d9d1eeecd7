// The Snips tab with 1,000 snips against the same tab with 10: time to first paint and resident memory
// (lazy image loading should keep memory flat), and the time one scroll step blocks the GUI thread while
// scrolling the whole list (goal under 16 ms per step).
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "notes/SnipsTab.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// Builds two resources in the shared context, with 10 and 1,000 snips, then shows, paints and
// scrolls a tab over each in the same process and compares the figures. Both resources are
// complete before the first tab is timed, so making records and images is in neither result.
// Memory is the difference of two readings of this process's resident pages, taken around the life
// of one tab. The small tab is measured and deleted before the large one is built.
long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    // The second field of statm counts pages, not bytes: with 4,096-byte pages, 2,500 pages become
    // 2,500 * 4 = 10,000 KiB.
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

Resource* makeResource(int snips) {
    auto* r = new Resource(QStringLiteral("Bench %1").arg(snips), ResourceKind::pdf);
    mainContext()->insert(r);
    for (int i = 0; i < snips; ++i) {
        const QString name = QStringLiteral("B%1-%2.png").arg(snips).arg(i);
        QImage image(1200, 500, QImage::Format_RGB32);
        // The hue moves 13 degrees per snip and wraps at 360, so snip 28 gets 364 % 360 = 4.
        image.fill(QColor::fromHsv(i * 13 % 360, 140, 210));
        image.save(snipsFolderURL() + QLatin1Char('/') + name);
        auto* s = new Snip(name, Anchor::page(i));
        mainContext()->insert(s);
        s->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-i));
        s->setOcrDone(true);
        s->setOcrText(QStringLiteral("recognised text %1").arg(i));
        s->setResource(r);
    }
    return r;
}

struct Figures {
    double firstPaint = 0;
    long memoryKiB = 0;
    double stepMedian = 0, stepMax = 0;
};

Figures measure(Resource* r) {
    Figures f;
    const long before = residentKiB();
    QElapsedTimer t;
    t.start();
    auto* tab = new SnipsTab(r);
    tab->resize(360, 800);
    tab->show();
    if (!QTest::qWaitForWindowExposed(tab)) std::fprintf(stderr, "not exposed\n");
    // Paints before returning, so the clock stops after a finished paint and not after a merely
    // posted one.
    tab->repaint();
    f.firstPaint = t.nsecsElapsed() / 1e6;
    // Lets deferred work run, which then counts as memory but not as first paint.
    QTest::qWait(300);
    f.memoryKiB = residentKiB() - before;
    QList<double> steps;
    if (QScrollArea* scroll = tab->scrollArea()) {
        QScrollBar* bar = scroll->verticalScrollBar();
        // The maximum is read again on each pass, so a list that grows while it scrolls is still
        // followed to its end.
        while (bar->value() < bar->maximum()) {
            QElapsedTimer s;
            s.start();
            bar->setValue(bar->value() + 120);
            tab->repaint();
            QCoreApplication::processEvents();
            steps.append(s.nsecsElapsed() / 1e6);
        }
    }
    std::sort(steps.begin(), steps.end());
    if (!steps.isEmpty()) {
        // For an even count this is the upper middle value: of 4 steps, the third smallest.
        f.stepMedian = steps[steps.size() / 2];
        f.stepMax = steps.last();
    }
    delete tab;
    return f;
}
} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    if (!mainContext()) return 1;
    mainContext()->setAutosaveEnabled(false);
    Resource* small = makeResource(10);
    Resource* large = makeResource(1000);
    const Figures a = measure(small);
    const Figures b = measure(large);
    std::printf("first paint: 1,000 snips %.1f ms, 10 snips %.1f ms, ratio %.2fx\n", b.firstPaint,
                a.firstPaint, b.firstPaint / a.firstPaint);
    std::printf("resident memory added: 1,000 snips %ld KiB, 10 snips %ld KiB, ratio %.2fx\n", b.memoryKiB,
                a.memoryKiB, double(b.memoryKiB) / std::max(1L, a.memoryKiB));
    std::printf(
        "scroll step (120 px) blocking the GUI thread, 1,000 snips: median %.2f ms, max %.2f ms, goal < 16 "
        "ms, ratio %.2fx\n",
        b.stepMedian, b.stepMax, b.stepMax / 16.0);
    return 0;
}
