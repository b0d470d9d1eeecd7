// The Library with 10,000 resources:
// - cold start: the quillmere process started on a data folder of 10,000 resources until its resource list
//   is painted, against a bare Qt Widgets program showing a QListView of 10,000 plain strings, alternated
//   in the same run and compared by their medians (goal at most 1.5x);
// - the longest step while scrolling the list (wheel steps and page steps), and the re-sort of the list
//   after a resource is opened, each against one frame of 16 ms.
#include "app/AppState.h"
#include "library/LibraryView.h"
#include "model/Clock.h"
#include "model/Models.h"
#include "model/Store.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
constexpr int resourceCount = 10000;
constexpr int coldRuns = 9;
constexpr double frameMs = 16;
constexpr int startTimeoutMs = 60000;

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A library of the usual mix: all three kinds, every status, half opened, some with notes.
void fillLibrary(ModelContext* context) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    const QString notes =
        QStringLiteral("## Notes\nA paragraph of notes about this resource. [p. 3]\n").repeated(30);
    for (int i = 0; i < resourceCount; ++i) {
        const ResourceKind kind = i % 3 == 0   ? ResourceKind::pdf
                                  : i % 3 == 1 ? ResourceKind::web
                                               : ResourceKind::youtube;
        auto* r =
            new Resource(QStringLiteral("Resource number %1 with a title of usual length").arg(i), kind);
        context->insert(r);
        r->setCreatedAt(start.addSecs(i * 600));
        if (i % 2) r->setLastOpenedAt(start.addSecs(i * 900));
        if (kind == ResourceKind::web)
            r->setUrlString(QStringLiteral("https://www.example.org/articles/%1").arg(i));
        if (kind == ResourceKind::youtube)
            r->setUrlString(QStringLiteral("https://www.youtube.com/watch?v=abcdefghi%1")
                                .arg(i % 100, 2, 10, QChar(u'0')));
        if (kind == ResourceKind::pdf) r->setFileName(QStringLiteral("%1.pdf").arg(i));
        r->setStatusRaw(rawValue(i % 5 == 0 ? ResourceStatus::done
                                 : i % 2    ? ResourceStatus::inProgress
                                            : ResourceStatus::toStudy));
        r->setProgress((i % 100) / 100.0);
        if (i % 10 == 0) r->setNotes(notes);
    }
}

// Starts program and returns the milliseconds until it has ended, or -1.
double timeToExit(const QString& program) {
    QProcess process;
    process.setProgram(program);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    process.start();
    if (!process.waitForFinished(startTimeoutMs)) return -1;
    return (monotonicNs() - started) / 1e6;
}

// Starts program and returns the milliseconds until its probe reports the first paint, or -1.
double timeToFirstPaint(const QString& program, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    process.start();
    if (!process.waitForStarted(startTimeoutMs)) return -1;
    qint64 painted = 0;
    QElapsedTimer waited;
    waited.start();
    while (!painted && waited.elapsed() < startTimeoutMs) {
        if (!process.canReadLine() && !process.waitForReadyRead(int(startTimeoutMs - waited.elapsed())))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("first-paint ")) painted = line.mid(12).toLongLong();
        }
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return painted ? (painted - started) / 1e6 : -1;
}

// Writes a store of the usual library into the data folder home.
bool prepareDataFolder(const QString& home) {
    QDir().mkpath(home);
    QString error;
    std::unique_ptr<Store> store = Store::open(home + QLatin1Char('/') + Store::fileName, &error);
    if (!store) {
        std::printf("could not make the store: %s\n", qPrintable(error));
        return false;
    }
    store->mainContext()->setAutosaveEnabled(false);
    fillLibrary(store->mainContext());
    return store->mainContext()->save();
}

bool coldStart() {
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    if (!prepareDataFolder(home)) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMERE_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
    const QString plugins = env.value(QStringLiteral("QT_PLUGIN_PATH"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins.isEmpty()
                                                     ? QStringLiteral(PROBE_PLUGIN_PATH)
                                                     : QStringLiteral(PROBE_PLUGIN_PATH ":") + plugins);
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("firstpaint:resourceList"));

    // One untimed start of each: the first start of the application seeds its whitelist presets.
    if (timeToFirstPaint(QStringLiteral(QUILLMERE_EXECUTABLE), env) < 0 ||
        timeToFirstPaint(QStringLiteral(BARE_LIST_EXECUTABLE), env) < 0) {
        std::printf("cold start: a program did not report its first paint\n");
        return false;
    }
    QList<double> ours, bare, libraries;
    for (int run = 0; run < coldRuns; ++run) {
        bare << timeToFirstPaint(QStringLiteral(BARE_LIST_EXECUTABLE), env);
        ours << timeToFirstPaint(QStringLiteral(QUILLMERE_EXECUTABLE), env);
        libraries << timeToExit(QStringLiteral(LINKED_LIBRARIES_EXECUTABLE));
        if (bare.last() < 0 || ours.last() < 0) {
            std::printf("cold start: a program did not report its first paint\n");
            return false;
        }
    }
    const double o = median(ours), b = median(bare);
    std::printf(
        "cold start to the Library painted, %d resources: median %.0f ms (%.0f to %.0f over %d runs)\n",
        resourceCount, o, *std::min_element(ours.begin(), ours.end()),
        *std::max_element(ours.begin(), ours.end()), coldRuns);
    std::printf("  of which a process that only loads the application's libraries: median %.0f ms\n",
                median(libraries));
    std::printf("bare QListView window of %d strings: median %.0f ms (%.0f to %.0f)\n", resourceCount, b,
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
    std::printf("ratio %.2fx (goal at most 1.5x)\n", o / b);
    return true;
}

void wheel(QWidget* viewport, int delta) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

// Counts the paints of a widget, so a timed step is known to include one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Steps {
    double longest = 0, median = 0, p99 = 0;
    qsizetype count = 0;
    int unpainted = 0;
};

// Wheel steps down and back up, then page steps to the end and a jump back to the top; each step is
// timed until its repaint is done.
Steps scrolling(QListView* list) {
    QWidget* viewport = list->viewport();
    PaintCounter counter(viewport);
    QList<double> steps;
    int unpainted = 0;
    auto step = [&](const std::function<void()>& move) {
        const int before = counter.paints;
        QElapsedTimer t;
        t.start();
        move();
        QCoreApplication::processEvents();
        steps << t.nsecsElapsed() / 1e6;
        unpainted += counter.paints == before ? 1 : 0;
    };
    for (int i = 0; i < 300; ++i)
        step([&] { wheel(viewport, -120); });
    for (int i = 0; i < 300; ++i)
        step([&] { wheel(viewport, 120); });
    QScrollBar* bar = list->verticalScrollBar();
    while (bar->value() < bar->maximum())
        step([&] { bar->setValue(bar->value() + bar->pageStep()); });
    step([&] { bar->setValue(0); });
    QList<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    return {sorted.last(), median(steps), sorted[qsizetype(sorted.size() * 0.99)], steps.size(), unpainted};
}

} // namespace

// Arguments name the parts to run ("cold", "scroll", "resort"); none runs them all. "prepare <folder>"
// only writes the data folder the cold start uses, for profiling the application on it.
int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    if (parts.size() == 2 && parts[0] == QLatin1String("prepare")) return prepareDataFolder(parts[1]) ? 0 : 1;
    auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    if (wanted("cold") && !coldStart()) return 1;
    if (!wanted("scroll") && !wanted("resort")) return 0;

    ModelContext* context = mainContext();
    if (!context) return 1;
    context->setAutosaveEnabled(false);
    fillLibrary(context);
    context->save();

    LibraryView view;
    view.resize(1180, 780);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    QListView* list = view.list();
    QWidget* viewport = list->viewport();
    viewport->repaint();

    if (wanted("scroll")) {
        const Steps ours = scrolling(list);
        // The same steps on a bare list of plain strings, for scale.
        QStringList plain;
        for (Resource* r : view.filteredResources())
            plain << r->title();
        QStringListModel model(plain);
        QListView bare;
        bare.setUniformItemSizes(true);
        bare.setModel(&model);
        bare.resize(list->size());
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare)) return 1;
        const Steps reference = scrolling(&bare);
        std::printf(
            "scrolling %d rows, %lld steps: longest %.2f ms, 99th percentile %.2f ms, median %.2f ms%s\n"
            "  bare list of strings, same steps: longest %.2f ms, 99th percentile %.2f ms, median %.2f ms\n"
            "ratio %.2fx (longest step against the goal of under %.0f ms)\n",
            resourceCount, qlonglong(ours.count), ours.longest, ours.p99, ours.median,
            ours.unpainted ? qPrintable(QStringLiteral(", %1 steps painted nothing").arg(ours.unpainted))
                           : "",
            reference.longest, reference.p99, reference.median, ours.longest / frameMs, frameMs);
    }
    if (!wanted("resort")) return 0;

    // Opening resources from all over the list: the opened one moves to the top.
    QList<double> resorts;
    bool ordered = true;
    QRandomGenerator random(21);
    for (int i = 0; i < 30; ++i) {
        const QList<Resource*> rows = view.filteredResources();
        Resource* r = rows.value(int(random.bounded(quint32(rows.size()))));
        QElapsedTimer t;
        t.start();
        AppState::shared().open(r);
        QCoreApplication::processEvents(); // the list's repaint included
        resorts << t.nsecsElapsed() / 1e6;
        ordered = ordered && view.filteredResources().first() == r;
        AppState::shared().backToLibrary();
        QCoreApplication::processEvents();
    }
    const double worstResort = *std::max_element(resorts.begin(), resorts.end());
    std::printf("re-sort after an open: longest of %lld %.2f ms, median %.2f ms%s\n"
                "ratio %.2fx (goal under %.0f ms)\n",
                qlonglong(resorts.size()), worstResort, median(resorts), ordered ? "" : " (ORDER WRONG)",
                worstResort / frameMs, frameMs);
    return 0;
}
