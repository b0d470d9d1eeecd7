// labels: unit ocr
#include "platform/TextRecognition.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QtTest>

#include <dlfcn.h>
#include <memory>

namespace {

const char* const kProbeVariable = "TST_OMP_PROBE";

// The thread limit of the OpenMP runtime the engine was loaded with.
int ompThreadLimit() {
    using Function = int (*)();
    auto limit = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "omp_get_thread_limit"));
    return limit ? limit() : -1;
}

const QStringList kLines = {QStringLiteral("Photosynthesis needs light"),
                            QStringLiteral("Chapter 7 begins on page 212"),
                            QStringLiteral("The quick brown fox jumps")};

// Three lines of large dark text on the given background, 1000 x 260.
QImage threeLineImage(const QColor& background) {
    QImage image(1000, 260, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    for (int i = 0; i < kLines.size(); ++i)
        painter.drawText(40, 70 + i * 80, kLines.at(i));
    return image;
}

// Runs one recognition and waits for its answer.
std::optional<QString> recognizeNow(TextRecognizer& recognizer, const QImage& image) {
    QObject context;
    std::optional<QString> result;
    recognizer.recognize(image, &context, [&](QString text) { result = text; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 60000);
    return result;
}

} // namespace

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
        QTest::newRow("others sorted after english")
            << QStringList{"fra", "osd", "deu", "eng", "equ"} << "eng+deu+fra";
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
        QTest::newRow("transparent") << QColor(Qt::transparent);
    }
    void recognisesThreeLinesInOrder() {
        QFETCH(QColor, background);
        const auto text = recognizeNow(*m_recognizer, threeLineImage(background));
        QVERIFY(text);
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
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            order << text.section(QLatin1Char('\n'), 0, 0);
        });
        gone.reset();
        QImage blank(400, 100, QImage::Format_RGB32);
        blank.fill(Qt::white);
        m_recognizer->recognize(blank, &kept, [&](QString text) {
            onMainThread = onMainThread && QThread::currentThread() == mainThread;
            order << QStringLiteral("blank:") + text;
        });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 60000);
        QCOMPARE(order, (QStringList{kLines.first(), QStringLiteral("blank:")}));
        QVERIFY(onMainThread);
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
        QVERIFY(!done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY2(callTime < timer.nsecsElapsed() / 4, "recognize() did the work on the calling thread");
    }

    // OMP_THREAD_LIMIT only counts when set before the runtime loads: the process runs itself again.
    void threadLimitReachesTheRuntime_data() {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("environmentLimit");
        QTest::addColumn<bool>("limited");
        QTest::newRow("unset, limited by re-running") << "limit"
                                                      << "" << true;
        QTest::newRow("other value, limited by re-running") << "limit"
                                                            << "4" << true;
        QTest::newRow("already 1") << "limit"
                                   << "1" << true;
        QTest::newRow("unset, without the call") << "raw"
                                                 << "" << false;
    }
    void threadLimitReachesTheRuntime() {
        QFETCH(QString, probe);
        QFETCH(QString, environmentLimit);
        QFETCH(bool, limited);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kProbeVariable), probe);
        if (environmentLimit.isEmpty())
            environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        else
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), environmentLimit);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe-argument")});
        QVERIFY(process.waitForFinished(20000));
        const QStringList answer =
            QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer.at(1), QStringLiteral("probe-argument")); // the arguments survive
        QCOMPARE(answer.at(0) == QLatin1String("1"), limited);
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
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
        QVERIFY2(timer.elapsed() < 10000, "shutdown waited for the queued work");
    }

private:
    std::unique_ptr<TesseractTextRecognizer> m_recognizer;
};

int main(int argc, char** argv) {
    if (const char* probe = std::getenv(kProbeVariable)) {
        if (std::string_view(probe) == "limit") limitRecognitionThreads(argv);
        std::printf("%d %s", ompThreadLimit(), argc > 1 ? argv[1] : "");
        return 0;
    }
    QuillmereTest::isolateEnvironment();
    QApplication app(argc, argv);
    TestTextRecognition test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_textrecognition.moc"
