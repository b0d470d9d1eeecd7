// The Library with 10,000 resources against a bare Qt Widgets window with a QListView of 10,000 plain
// strings, in the same run: from made to painted (goal at most 1.5x), then the longest scroll step of the
// list and the re-sort after a resource is opened (goal under 16 ms each).
#include "app/AppState.h"
#include "library/LibraryView.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int resourceCount = 10000;
constexpr int runs = 3;
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ModelContext* context = mainContext();
    if (!context) return 1;
    context->setAutosaveEnabled(false);
    QStringList plain;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < resourceCount; ++i) {
        auto* r = new Resource(QStringLiteral("Resource number %1 with a title of usual length").arg(i),
                               i % 3 == 0   ? ResourceKind::pdf
                               : i % 3 == 1 ? ResourceKind::web
                                            : ResourceKind::youtube);
        context->insert(r);
        r->setCreatedAt(start.addSecs(i * 600));
        if (i % 2) r->setLastOpenedAt(start.addSecs(i * 900));
        if (i % 3 == 1) r->setUrlString(QStringLiteral("https://www.example.org/articles/%1").arg(i));
        r->setProgress((i % 100) / 100.0);
        plain << r->title();
    }
    context->save();

    double ours = 1e9, theirs = 1e9, worstStep = 0, resort = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        {
            QListView bare;
            QStringListModel model(plain);
            bare.setModel(&model);
            bare.setUniformItemSizes(true);
            bare.resize(1000, 700);
            bare.show();
            if (!QTest::qWaitForWindowExposed(&bare)) return 1;
            bare.repaint();
            theirs = std::min(theirs, t.nsecsElapsed() / 1e6);
        }
        QCoreApplication::processEvents();
        t.restart();
        LibraryView view;
        view.resize(1000, 700);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) return 1;
        view.repaint();
        ours = std::min(ours, t.nsecsElapsed() / 1e6);
        if (run == runs - 1) {
            QScrollBar* bar = view.list()->verticalScrollBar();
            for (int step = 0; step < 200; ++step) {
                QElapsedTimer s;
                s.start();
                bar->setValue(bar->value() + bar->pageStep());
                view.list()->viewport()->repaint();
                worstStep = std::max(worstStep, s.nsecsElapsed() / 1e6);
            }
            Resource* last = view.filteredResources().last();
            QElapsedTimer s;
            s.start();
            last->setLastOpenedAt(QDateTime::currentDateTimeUtc());
            QCoreApplication::processEvents();
            resort = s.nsecsElapsed() / 1e6;
            if (view.filteredResources().first() != last) std::printf("re-sort failed\n");
        }
    }
    std::printf("library of %d resources: %.0f ms to painted, bare list of %d strings: %.0f ms (best of %d)\n"
                "ratio %.2fx (goal at most 1.5x)\n",
                resourceCount, ours, resourceCount, theirs, runs, ours / theirs);
    std::printf("longest scroll step: %.1f ms; re-sort after an open: %.1f ms (goal under 16 ms each)\n",
                worstStep, resort);
    return 0;
}
