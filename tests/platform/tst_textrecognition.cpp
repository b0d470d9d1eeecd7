// labels: unit ocr
#include "platform/TextRecognition.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QtTest>

#include <tesseract/baseapi.h>

#include <pthread.h>
#include <thread>

#include <memory>

namespace {

// When set, main runs probeThreads instead of the tests; the value chooses the engine.
const char* const kProbeVariable = "TST_OMP_PROBE";

// Both what threeLineImage draws and what the tests expect back, so a change here alters the two
// together.
const QStringList kLines = {QStringLiteral("Photosynthesis needs light"),
                            QStringLiteral("Chapter 7 begins on page 212"),
                            QStringLiteral("The quick brown fox jumps")};

// Three lines of large dark text on the given background, 1000 x 260.
QImage threeLineImage(const QColor& background) {
    // The format needs an alpha channel, or the transparent background could not be told from a
    // solid one.
    QImage image(1000, 260, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    // The baselines fall at 70, 150 and 230, so the third line still fits in the height of 260.
    for (int i = 0; i < kLines.size(); ++i)
        painter.drawText(40, 70 + i * 80, kLines.at(i));
    return image;
}

// Runs one recognition and waits for its answer.
std::optional<QString> recognizeNow(TextRecognizer& recognizer, const QImage& image) {
    // Ends with this call, so an answer that comes after the timeout is dropped and does not write
    // to a result that no longer exists.
    QObject context;
    std::optional<QString> result;
    recognizer.recognize(image, &context, [&](QString text) { result = text; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 60000);
    // Empty means no answer came within 60 seconds; an empty string inside means that nothing was
    // recognised.
    return result;
}

} // namespace

// Most tests share one recognizer, created in initTestCase. The shutdown test makes its own
// because it destroys it, and the thread count is taken in a child process, where no other test
// has started threads.
class TestTextRecognition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_recognizer = std::make_unique<TesseractTextRecognizer>(); }
    void cleanupTestCase() { m_recognizer.reset(); }

    void languagesFromInstalledData_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("languages");
        QTest::newRow("english only") << QStringList{"eng", "osd"} << "eng";
        QTest::newRow("english missing from the list") << QStringList{} << "eng";
        // "osd" and "equ" are dropped, "eng" moves to the front and the rest is sorted: "deu"
        // before "fra".
        QTest::newRow("others sorted after english")
            << QStringList{"fra", "osd", "deu", "eng", "equ"} << "eng+deu+fra";
        // Drops the name with a slash, the repeated "deu", the empty name and "a+b", whose plus
        // sign is the separator of the result. "eng" is added although the list lacks it.
        QTest::newRow("scripts and odd names left out")
            << QStringList{"script/Latin", "deu", "deu", "", "a+b"} << "eng+deu";
    }
    void languagesFromInstalledData() {
        QFETCH(QStringList, installed);
        QFETCH(QString, languages);
        QCOMPARE(tesseractLanguages(installed), languages);
    }

    void engineStartsWithEnglish() { QVERIFY(m_recognizer->languages().startsWith(QLatin1String("eng"))); }

    void recognisesThreeLinesInOrder_data() {
        QTest::addColumn<QColor>("background");
        QTest::newRow("white") << QColor(Qt::white);
        // Qt::transparent is black with zero alpha. If the alpha were simply discarded, the dark
        // text would stand on black and be unreadable.
        QTest::newRow("transparent") << QColor(Qt::transparent);
    }
    void recognisesThreeLinesInOrder() {
        QFETCH(QColor, background);
        const auto text = recognizeNow(*m_recognizer, threeLineImage(background));
        QVERIFY(text);
        // An exact match: single newlines between the lines and none after the last.
        QCOMPARE(*text, kLines.join(QLatin1Char('\n')));
    }

    void nothingToRecognise_data() {
        QTest::addColumn<QImage>("image");
        QImage blank(1000, 260, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QImage tiny(2, 2, QImage::Format_RGB32);
        tiny.fill(Qt::black);
        QTest::newRow("blank") << blank;
        QTest::newRow("null") << QImage();
        QTest::newRow("too small") << tiny;
    }
    void nothingToRecognise() {
        QFETCH(QImage, image);
        // An image without text, even a null one, must still be answered, with an empty string; a
        // caller waiting for the answer would otherwise hang.
        const auto text = recognizeNow(*m_recognizer, image);
        QVERIFY(text);
        QCOMPARE(*text, QString());
    }

    // Answers arrive on the main thread in the order asked; a departed context gets nothing.
    void answersFollowTheirContext() {
        auto gone = std::make_unique<QObject>();
        QObject kept;
        QStringList order;
        bool goneCalled = false;
        QThread* mainThread = QThread::currentThread();
        bool onMainThread = true;
        m_recognizer->recognize(threeLineImage(Qt::white), gone.get(), [&](QString) { goneCalled = true; });
        m_recognizer->recognize(threeLineImage(Qt::white), &kept, [&](QString text) {
            // Once false it stays false, so one answer on a wrong thread is not hidden by a later
            // good one.
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            order << text.section(QLatin1Char('\n'), 0, 0);
        });
        // This thread has not returned to its event loop since the request, so the context goes
        // before its answer can be delivered here.
        gone.reset();
        QImage blank(400, 100, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // Much less work than the request before it, yet its answer must come second.
        m_recognizer->recognize(blank, &kept, [&](QString text) {
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            order << QStringLiteral("blank:") + text;
        });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 60000);
        QCOMPARE(order, (QStringList{kLines.first(), QStringLiteral("blank:")}));
        QVERIFY(onMainThread);
        // Meaningful only after the wait above: answers come in the order asked, so the abandoned
        // first request was already dealt with when the later two had arrived.
        QVERIFY(!goneCalled);
    }

    // recognize() only queues the work: it returns long before the answer, which comes later.
    void mainThreadStaysFree() {
        QObject context;
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        m_recognizer->recognize(threeLineImage(Qt::white), &context, [&](QString) { done = true; });
        const qint64 callTime = timer.nsecsElapsed();
        // Delivery needs the event loop, which has not run yet.
        QVERIFY(!done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // Compared with the whole duration rather than a fixed limit, so it holds on slow machines
        // too: if the answer took 400 ms, the call itself may use just under 100 ms.
        QVERIFY2(callTime < timer.nsecsElapsed() / 4, "recognize() did the work on the calling thread");
    }

    // One recognition thread runs, whatever the environment: the engine's parallel sections start no
    // threads of the runtime. The bare engine, asked the same without the limit, shows that they would.
    void oneRecognitionThread_data() {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("limited");
        QTest::newRow("recognizer") << "recognizer" << true;
        QTest::newRow("bare engine") << "bare" << false;
    }
    void oneRecognitionThread() {
        QFETCH(QString, probe);
        QFETCH(bool, limited);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kProbeVariable), probe);
        // An inherited limit could keep the bare engine at one thread, or let the recognizer pass
        // without limiting anything itself.
        environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        environment.remove(QStringLiteral("OMP_NUM_THREADS"));
        // Idle runtime threads sleep rather than spin, so a busy machine does not starve the probe.
        environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("passive"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        // Longer than the 60 seconds recognizeNow may wait in the child.
        QVERIFY(process.waitForFinished(180000));
        const QString answer = QString::fromUtf8(process.readAllStandardOutput());
        // The child prints the count, a space and the first line, as in "1 Photosynthesis needs
        // light". Everything after the first space is the text, and the part before it is the
        // number.
        QCOMPARE(answer.section(QLatin1Char(' '), 1), kLines.first()); // it did recognise
        bool number = false;
        const int threads = answer.section(QLatin1Char(' '), 0, 0).toInt(&number);
        QVERIFY2(number, qPrintable(answer));
        if (limited)
            QCOMPARE(threads, 1);
        else
            QVERIFY2(threads > 1, "the bare engine started no threads: the probe proves nothing here");
    }

    // Destroying the recogniser while work is queued stops the worker promptly and answers nothing.
    void shutdownWithWorkQueued() {
        auto recognizer = std::make_unique<TesseractTextRecognizer>();
        QObject context;
        int answers = 0;
        for (int i = 0; i < 5; ++i)
            recognizer->recognize(threeLineImage(Qt::white), &context, [&](QString) { ++answers; });
        QElapsedTimer timer;
        timer.start();
        recognizer.reset();
        // Gives answers that were already posted the chance to arrive, so the zero below covers
        // them as well.
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
        QVERIFY2(timer.elapsed() < 10000, "shutdown waited for the queued work");
    }

private:
    std::unique_ptr<TesseractTextRecognizer> m_recognizer;
};

namespace {

// The threads of this process that carry the recognition thread's name (threads it starts inherit it).
int recognitionThreads() {
    // Each entry in this folder is one thread, and its comm file holds the name followed by a
    // newline, hence the trimming. Linux keeps at most 15 bytes of a thread name, so a longer
    // threadName would never match.
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == QByteArray(TesseractTextRecognizer::threadName))
            ++count;
    }
    return count;
}

// Recognises the three-line image once and prints how many recognition threads there are then, and
// the first line it read. The bare engine runs on a thread of the same name, without the limit.
int probeThreads(const std::string_view probe) {
    const QImage image = threeLineImage(Qt::white);
    QString text;
    // Stays at -1 with an empty text if the bare engine cannot start; the parent then fails on the
    // text.
    int threads = -1;
    if (probe == "recognizer") {
        TesseractTextRecognizer recognizer;
        text = recognizeNow(recognizer, image).value_or(QString());
        // Counted while the recognizer still exists, since its destruction ends the worker.
        threads = recognitionThreads();
    } else {
        std::thread bare([&] {
            // Must come before the engine starts: a thread copies its creator's name when it is
            // created, and a later rename does not reach it.
            pthread_setname_np(pthread_self(), TesseractTextRecognizer::threadName);
            tesseract::TessBaseAPI api;
            if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return;
            const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
            // The 3 is the bytes per pixel of RGB888. The row length is passed separately because
            // QImage pads rows to a multiple of four bytes; here 1000 pixels give 3000, which
            // needs no padding.
            api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
            // The engine returns an array made with new[] that the caller must free, hence the
            // char[] form.
            std::unique_ptr<char[]> utf8(api.GetUTF8Text());
            threads = recognitionThreads(); // the runtime keeps its threads while this one lives
            text = QString::fromUtf8(utf8.get());
            api.End();
        });
        // The lambda writes threads and text by reference, so they may be read only after the
        // join.
        bare.join();
    }
    std::printf("%d %s", threads, qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    // Comes after the QApplication because the probe draws text, which needs one.
    if (const char* probe = std::getenv(kProbeVariable)) return probeThreads(probe);
    TestTextRecognition test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_textrecognition.moc"
