// Text recognition of a 1000 x 260 three-line snip: the in-process engine (started once, warm) against
// the tesseract command on the same PNG with the same settings, in the same run.
#include "platform/TextRecognition.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both loops use this count, so the two medians rest on equally many samples.
constexpr int kRounds = 10;

// Draws dark text on white. The y given to drawText is a baseline, so the lines sit at 70, 150 and
// 230, which leaves 30 pixels below the last one for descenders.
QImage snipImage() {
    QImage image(1000, 260, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the glyphs the same height whatever the screen's DPI is.
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    const char* lines[] = {"Photosynthesis needs light", "Chapter 7 begins on page 212",
                           "The quick brown fox jumps"};
    for (int i = 0; i < 3; ++i)
        painter.drawText(40, 70 + i * 80, QString::fromLatin1(lines[i]));
    return image;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count it returns the upper of the two middle values: with 10 samples that is index 5, the
// sixth smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    // Fonts and text drawing need a QGuiApplication, even though no window is shown.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("snip.png"));
    if (!snipImage().save(png, "PNG")) return 1;
    // Read back from the PNG, so both sides recognize the same stored pixels. The decoding happens
    // here, outside the in-process timings.
    const QImage loaded(png);

    TesseractTextRecognizer recognizer;
    const QString languages = recognizer.languages();
    QObject context;
    // Makes the asynchronous recognize() blocking. The callback writes to locals by reference,
    // which works because exec() holds this frame until quit(). The callback has to arrive through
    // the event loop, since a quit() made before exec() has no effect.
    auto recognizeOnce = [&] {
        QString result;
        QEventLoop loop;
        recognizer.recognize(loaded, &context, [&](QString text) {
            result = text;
            loop.quit();
        });
        loop.exec();
        return result;
    };
    // Not timed, and its text is the one compared with the command's at the end.
    const QString inProcessText = recognizeOnce(); // warm-up

    std::vector<double> inProcess, command;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        recognizeOnce();
        inProcess.push_back(timer.nsecsElapsed() / 1e6);
    }

    const QStringList arguments = {png,
                                   QStringLiteral("stdout"),
                                   QStringLiteral("-l"),
                                   languages,
                                   QStringLiteral("--oem"),
                                   QStringLiteral("1"),
                                   QStringLiteral("--psm"),
                                   QStringLiteral("3"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_system_dawg=0"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_freq_dawg=0"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_punc_dawg=0"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_number_dawg=0"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_unambig_dawg=0"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("load_bigram_dawg=0")};
    QString commandText;
    for (int i = 0; i < kRounds; ++i) {
        // A new process each round, so the command's time includes program start, model loading
        // and PNG decoding.
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("tesseract"), arguments);
        // waitForFinished() is also false when the program could not be started, so a missing
        // tesseract ends the run here.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::printf("the tesseract command failed: %s\n", qPrintable(process.readAllStandardError()));
            return 1;
        }
        command.push_back(timer.nsecsElapsed() / 1e6);
        commandText = QString::fromUtf8(process.readAllStandardOutput());
    }

    // Blank lines and outer whitespace are dropped, including the form feed tesseract puts after a
    // page: "a\n\nb\n\f" becomes "a" and "b".
    QStringList commandLines;
    for (const QString& line : commandText.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) commandLines << line.trimmed();

    const double ours = median(inProcess), theirs = median(command);
    std::printf("languages: %s, OMP_THREAD_LIMIT=%s\n", qPrintable(languages),
                qgetenv("OMP_THREAD_LIMIT").constData());
    std::printf("in-process (warm engine): median %.1f ms over %d runs\n", ours, kRounds);
    std::printf("tesseract command:        median %.1f ms over %d runs\n", theirs, kRounds);
    std::printf("ratio in-process / command: %.2fx (goal <= 1.0x)\n", ours / theirs);
    std::printf("same text as the command: %s\n",
                inProcessText == commandLines.join(QLatin1Char('\n')) ? "yes" : "no");
    std::printf("in-process text:\n%s\n", qPrintable(inProcessText));
    return 0;
}
