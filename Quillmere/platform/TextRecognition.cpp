/*
 * Turns images into lines of text with Tesseract on one worker thread, so that asking for
 * recognition does not block the main thread. A request leaves its callback in a map on the main
 * thread and its image in a mutex-guarded queue, tied together by an id. The worker recognises the
 * image and queues the text back to the main thread, where the callback is looked up by id and
 * run. One condition variable announces new jobs, shutdown and the engine being ready. A test
 * recognizer can take the place of the engine.
 */
#include "platform/TextRecognition.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cmath>

#include <omp.h>
#include <pthread.h>

namespace {

TextRecognizer* g_testRecognizer = nullptr;
TesseractTextRecognizer* g_tesseract = nullptr;

// Deleting joins the worker thread, so this blocks until a recognition in progress has noticed the
// cancel flag.
void destroyTesseract() {
    delete g_tesseract;
    g_tesseract = nullptr;
}

// The engine's dictionaries ("language correction") are switched off; they can only be set at Init.
const char* const kInitVariables[] = {"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                                      "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"};

bool initialise(tesseract::TessBaseAPI& api, const QString& languages) {
    std::vector<std::string> names(std::begin(kInitVariables), std::end(kInitVariables));
    std::vector<std::string> values(names.size(), "0");
    // The engine's own diagnostics go nowhere.
    names.emplace_back("debug_file");
    values.emplace_back("/dev/null");
    const QByteArray language = languages.toUtf8();
    // The null path leaves Tesseract to find its data folder itself. The final false lets debug
    // parameters be set too, which debug_file needs.
    if (api.Init(nullptr, language.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                 false) != 0)
        return false;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    return true;
}

// Opaque pixels on white, 24-bit, as the engine reads them.
QImage engineImage(const QImage& image) {
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter must end before flat is converted, hence the inner block.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_RGB888);
}

// An inch is 0.0254 m: 11811 dots per metre gives 300. An image with a missing or implausible
// resolution, such as 0, counts as 96.
int pixelsPerInch(const QImage& image) {
    const int ppi = int(std::lround(image.dotsPerMeterX() * 0.0254));
    return ppi >= 70 && ppi <= 2400 ? ppi : 96;
}

bool cancelRequested(void* flag, int) {
    return static_cast<std::atomic_bool*>(flag)->load();
}

QString recognizeLines(tesseract::TessBaseAPI& api, const QImage& source, std::atomic_bool* cancel) {
    const QImage image = engineImage(source);
    if (image.width() < 3 || image.height() < 3) return {};
    // The stride has to be passed because QImage pads rows to four bytes: a row 5 pixels wide
    // holds 15 bytes but takes 16.
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    // Read from source, since flattening an image with alpha builds a new one without its
    // resolution.
    api.SetSourceResolution(pixelsPerInch(source));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = cancel;
    QStringList lines;
    if (api.Recognize(&monitor) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                // In this do-while, continue still evaluates the condition below, so a skipped
                // line advances the iterator.
                if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text) continue;
                QString line = QString::fromUtf8(text.get());
                // Only trailing white space goes, including the line break the engine appends;
                // indentation stays.
                qsizetype end = line.size();
                while (end > 0 && line.at(end - 1).isSpace())
                    --end;
                line.truncate(end);
                if (!line.isEmpty()) lines.append(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.Clear();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TextRecognizer& textRecognizer() {
    if (g_testRecognizer) return *g_testRecognizer;
    if (!g_tesseract) {
        g_tesseract = new TesseractTextRecognizer;
        // The worker thread ends with the application object, before static teardown.
        qAddPostRoutine(destroyTesseract);
    }
    return *g_tesseract;
}

void setTextRecognizerForTesting(TextRecognizer* recognizer) {
    g_testRecognizer = recognizer;
}

// For example osd, fra, deu, eng, fra gives "eng+deu+fra". A name with a plus sign would be read
// as two languages, as the plus is the separator.
QString tesseractLanguages(const QStringList& installed) {
    QStringList others;
    for (const QString& name : installed) {
        if (name.isEmpty() || name == QLatin1String("eng") || name == QLatin1String("osd") ||
            name == QLatin1String("equ") || name.contains(QLatin1Char('/')) ||
            name.contains(QLatin1Char('+')))
            continue;
        if (!others.contains(name)) others.append(name);
    }
    others.sort();
    others.prepend(QStringLiteral("eng"));
    return others.join(QLatin1Char('+'));
}

// ---- TesseractTextRecognizer ----

TesseractTextRecognizer::TesseractTextRecognizer(QObject* parent) : QObject(parent) {
    // Started in the body, when every member that run() uses has been constructed.
    m_worker = std::thread([this] { run(); });
}

TesseractTextRecognizer::~TesseractTextRecognizer() {
    {
        // The flag changes under the mutex so that the worker cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    // Stops the recognition in progress, which would otherwise hold up the join until the image
    // was finished. The flag is not reset, so it serves for shutdown only.
    m_cancel = true;
    m_wake.notify_all();
    m_worker.join();
}

void TesseractTextRecognizer::recognize(const QImage& image, QObject* context, Completion done) {
    const quint64 id = m_nextId++;
    m_waiters.emplace(id, Waiter{QPointer<QObject>(context), std::move(done)});
    if (image.isNull()) {
        // Queued so that done does not run inside recognize(). This path skips the worker, so the
        // answer can come before those of earlier images.
        QMetaObject::invokeMethod(
            this, [this, id] { deliver(id, QString()); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{id, image});
    }
    // Wakes all, because a caller of languages() may be waiting on the same condition and could
    // swallow a single wake-up.
    m_wake.notify_all();
}

QString TesseractTextRecognizer::languages() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_ready; });
    return m_languages;
}

void TesseractTextRecognizer::run() {
    pthread_setname_np(pthread_self(), threadName);
    // The engine's parallel sections name their thread counts (num_threads), which override
    // omp_set_num_threads; no active parallel level makes every one of them run on this thread alone.
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI api;
    // English alone first: it answers which other languages are installed.
    QString languages;
    if (initialise(api, QStringLiteral("eng"))) {
        languages = QStringLiteral("eng");
        std::vector<std::string> available;
        api.GetAvailableLanguagesAsVector(&available);
        QStringList installed;
        for (const std::string& name : available)
            installed.append(QString::fromStdString(name));
        const QString all = tesseractLanguages(installed);
        if (all != languages) {
            // The engine is started again from scratch with the full list. If that fails English
            // alone is tried once more, and if that fails too, languages is empty and every job is
            // answered with an empty text.
            api.End();
            if (initialise(api, all))
                languages = all;
            else if (!initialise(api, languages))
                languages.clear();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_ready = true;
        m_languages = languages;
    }
    m_wake.notify_all();

    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stop is tested before the queue is touched, as the destructor has emptied it.
            if (m_stop) break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const QString text = languages.isEmpty() ? QString() : recognizeLines(api, job.image, &m_cancel);
        job.image = QImage();
        const quint64 id = job.id;
        // Runs deliver() on the thread this object belongs to, the only one that touches
        // m_waiters.
        QMetaObject::invokeMethod(
            this, [this, id, text] { deliver(id, text); }, Qt::QueuedConnection);
    }
    api.End();
}

void TesseractTextRecognizer::deliver(quint64 id, const QString& text) {
    auto found = m_waiters.find(id);
    if (found == m_waiters.end()) return;
    Waiter waiter = std::move(found->second);
    // Erased before the callback runs, so each request is answered at most once and done may call
    // recognize() again.
    m_waiters.erase(found);
    if (waiter.context && waiter.done) waiter.done(text);
}

// ---- FakeTextRecognizer ----

void FakeTextRecognizer::recognize(const QImage& image, QObject* context, Completion done) {
    images.append(image);
    m_pending.append(Pending{QPointer<QObject>(context), std::move(done)});
    if (holdRequests) return;
    // The first timer answers everything pending, with the value text has by then; timers of other
    // requests from the same turn find nothing left.
    QTimer::singleShot(0, this, [this] { finish(text); });
}

void FakeTextRecognizer::finishOldest(const QString& answer) {
    if (m_pending.isEmpty()) return;
    const Pending request = m_pending.takeFirst();
    if (request.context && request.done) request.done(answer);
}

void FakeTextRecognizer::finish(const QString& answer) {
    // The list is emptied first, so a request made from within a callback waits for its own
    // answer.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending& request : pending)
        if (request.context && request.done) request.done(answer);
}
