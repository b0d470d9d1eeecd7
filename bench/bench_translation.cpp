// Warm translation of one English sentence into Spanish through the kept pipeline, against the apertium
// command run once for the same sentence (goal: under 0.05x); and source-language identification of a
// 200-character text (goal: under 5 ms).
#include "platform/ApertiumPipeline.h"
#include "platform/LanguageIdentifier.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {
// Takes a copy, so sorting leaves the caller's list in the order measured. For an even count the
// upper of the two middle values is returned: 20 warm times give index 10, the 11th smallest. An
// empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QCoreApplication app(argc, argv);
    const QString sentence =
        QStringLiteral("The plants in the garden use the light of the sun to make their food.");
    QFile mode(QStringLiteral("/usr/share/apertium/modes/eng-spa.mode"));
    // The mode file doubles as the test for an installed language pair, before anything is
    // measured.
    if (!mode.open(QIODevice::ReadOnly)) {
        std::printf("apertium-eng-spa is not installed\n");
        return 1;
    }
    ApertiumPipeline pipeline(*ApertiumPipeline::stagesFromMode(QString::fromUtf8(mode.readAll()), false));
    // The result comes through a callback, so the event loop is turned until the callback sets
    // done. The clock covers the whole round trip, and an answer without text ends the wait as
    // well.
    auto warmOnce = [&] {
        bool done = false;
        QElapsedTimer t;
        t.start();
        pipeline.translate(sentence, [&](std::optional<QString>, QString) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return t.nsecsElapsed() / 1e6;
    };
    // Kept out of the warm list, since this call also pays for starting the pipeline.
    const double first = warmOnce(); // starts the pipeline
    QList<double> warm, cold;
    for (int i = 0; i < 20; ++i)
        warm.append(warmOnce());
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("apertium"), {QStringLiteral("-u"), QStringLiteral("eng-spa")});
        p.write(sentence.toUtf8());
        // Closing the input gives the command its end of file, so it can finish; the time then
        // covers launch, translation and exit.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        cold.append(t.nsecsElapsed() / 1e6);
    }
    const double w = median(warm), c = median(cold);
    // The ratio is warm over cold, so 10 ms against 400 ms prints 0.025x; a cold median of 0
    // prints 0 instead of dividing.
    std::printf("translation: first (starts the pipeline) %.1f ms, warm %.2f ms, apertium command %.1f ms; "
                "goal < 0.05x: ratio %.3fx\n",
                first, w, c, c > 0 ? w / c : 0);

    const QString text = QStringLiteral(
        "Photosynthesis is the process by which green plants use sunlight to make food from carbon dioxide "
        "and water. It takes place in the chloroplasts and gives off oxygen as a by-product of the work.");
    // Built outside the timed loop, so only identify and the cut of the text are measured.
    const LanguageIdentifier identifier({QStringLiteral("eng"), QStringLiteral("spa")});
    QList<double> times;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        const auto language = identifier.identify(text.left(200));
        times.append(t.nsecsElapsed() / 1e6);
        // Printed after the time is taken, so the output does not count towards the sample; a run
        // without an answer still adds its time.
        if (!language) std::printf("identification gave no answer\n");
    }
    const double d = median(times);
    std::printf("identification of 200 characters: %.3f ms, goal 5 ms: ratio %.2fx\n", d, d / 5.0);
    return 0;
}
