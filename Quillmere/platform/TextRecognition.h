#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Text recognition of snip images. recognize() returns at once; the text (lines in reading order
// joined by "\n", "" when nothing was found or recognition failed) is handed to done on the main
// thread, and only while context (required) still exists. Call from the main thread only.
class TextRecognizer {
public:
    using Completion = std::function<void(QString)>;
    virtual ~TextRecognizer() = default;
    virtual void recognize(const QImage& image, QObject* context, Completion done) = 0;
};

// The process-wide recognizer: Tesseract, or the one installed for a test.
TextRecognizer& textRecognizer();
// Replaces what textRecognizer() returns (not owned); nullptr restores Tesseract.
void setTextRecognizerForTesting(TextRecognizer* recognizer);

// Tesseract languages for the installed traineddata names: English first and always, then every
// other installed language (sorted); orientation and equation data and script models are left out.
QString tesseractLanguages(const QStringList& installed);

// Tesseract 5 with the LSTM engine and its dictionaries off. One worker thread owns the engine,
// initialises it once (in the background, from construction) and recognises one image at a time,
// in the order asked. The engine's OpenMP runtime starts no threads of its own.
class TesseractTextRecognizer : public QObject, public TextRecognizer {
    Q_OBJECT
public:
    // The worker thread's name, as ps -L and /proc show it.
    static constexpr char threadName[] = "recognition";

    explicit TesseractTextRecognizer(QObject* parent = nullptr);
    ~TesseractTextRecognizer() override;

    void recognize(const QImage& image, QObject* context, Completion done) override;

    // The language string the engine was started with ("" when it could not start); waits for the
    // engine to be ready.
    QString languages();

private:
    struct Job {
        quint64 id;
        QImage image;
    };
    struct Waiter {
        QPointer<QObject> context;
        Completion done;
    };

    void run();
    void deliver(quint64 id, const QString& text);

    std::map<quint64, Waiter> m_waiters; // main thread only
    quint64 m_nextId = 1;                // main thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    bool m_ready = false;
    std::atomic_bool m_cancel{false};
    QString m_languages;
    std::thread m_worker;
};

// Answers every request with `text` after a turn of the event loop, or, with holdRequests, keeps the
// requests until finish() is called. Records every image it was asked about.
class FakeTextRecognizer : public QObject, public TextRecognizer {
    Q_OBJECT
public:
    explicit FakeTextRecognizer(QObject* parent = nullptr) : QObject(parent) {}

    void recognize(const QImage& image, QObject* context, Completion done) override;
    // Answers the held requests in order with text.
    void finish(const QString& text);
    // Answers the oldest held request with text.
    void finishOldest(const QString& text);
    int pendingCount() const { return int(m_pending.size()); }

    QString text;
    bool holdRequests = false;
    QList<QImage> images;

private:
    struct Pending {
        QPointer<QObject> context;
        Completion done;
    };
    QList<Pending> m_pending;
};
