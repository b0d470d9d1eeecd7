/*
 * Each request restarts one single-shot timer, so malloc_trim runs after 300 ms without a new one;
 * without glibc both functions do nothing.
 */
#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
constexpr int kQuietMs = 300;
constexpr int kHeaps = 2;
} // namespace

void shareMemoryHeaps() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, kHeaps);
#endif
}

void releaseFreedMemorySoon() {
#ifdef __GLIBC__
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is nothing to own the timer, so the request is dropped.
    if (!app) return;
    static QTimer* timer = [app] {
        auto* t = new QTimer(app);
        t->setSingleShot(true);
        t->setInterval(kQuietMs);
        QObject::connect(t, &QTimer::timeout,
                         [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
        return t;
    }();
    timer->start(); // restarts: once, after the last request
#endif
}
