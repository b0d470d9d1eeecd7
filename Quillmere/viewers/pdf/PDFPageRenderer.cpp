#include "viewers/pdf/PDFPageRenderer.h"

#include <QMetaObject>
#include <QPdfDocument>

#include <poppler-qt6.h>

PDFPageRenderer::PDFPageRenderer(const QString& filePath, QObject* receiver, ImageDone imageDone,
                                 SizesDone sizesDone)
    : m_path(filePath), m_receiver(receiver), m_imageDone(std::move(imageDone)),
      m_sizesDone(std::move(sizesDone)) {}

PDFPageRenderer::~PDFPageRenderer() {
    stop();
    wait();
}

void PDFPageRenderer::setJobs(const QList<PDFRenderJob>& jobs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.clear();
        // The job being drawn now arrives anyway.
        for (const PDFRenderJob& job : jobs) {
            if (!(m_inFlight && job == *m_inFlight)) m_jobs.push_back(job);
        }
    }
    m_wake.notify_one();
}

void PDFPageRenderer::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_one();
}

QImage PDFPageRenderer::renderPage(QPdfDocument& document, const PDFRenderJob& job) {
    if (job.page < 0 || job.page >= document.pageCount() || job.pixelSize.isEmpty()) return {};
    QImage raw;
    QSize outSize = job.pixelSize;
    if (job.clip.isNull()) {
        raw = document.render(job.page, job.pixelSize);
    } else {
        QPdfDocumentRenderOptions options;
        options.setScaledSize(job.pixelSize);
        options.setScaledClipRect(job.clip);
        outSize = job.clip.size();
        raw = document.render(job.page, outSize, options);
    }
    if (raw.isNull()) return {};
    // Pages are drawn on white paper; QtPdf leaves the paper transparent. The result is opaque, so it is
    // stored without alpha and painted without blending.
    if (raw.format() != QImage::Format_ARGB32) raw = raw.convertToFormat(QImage::Format_ARGB32);
    const int width = raw.width(), height = raw.height();
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(raw.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255) continue;
            if (a == 0) {
                line[x] = 0xffffffff;
                continue;
            }
            const int w = 255 * (255 - a);
            line[x] = qRgb((qRed(p) * a + w + 127) / 255, (qGreen(p) * a + w + 127) / 255,
                           (qBlue(p) * a + w + 127) / 255);
        }
    }
    raw.reinterpretAsFormat(QImage::Format_RGB32);
    job.matrix.apply(raw);
    return raw;
}

void PDFPageRenderer::run() {
    QPdfDocument document;
    if (document.load(m_path) != QPdfDocument::Error::None) return;

    const int pageCount = document.pageCount();
    QList<QSizeF> sizes;
    bool sizesReported = false;
    std::unique_ptr<Poppler::Document> sizesFrom;
    bool triedPoppler = false;

    for (;;) {
        PDFRenderJob job;
        bool haveJob = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty() || !sizesReported; });
            if (m_stop) return;
            if (!m_jobs.empty()) {
                job = m_jobs.front();
                m_jobs.pop_front();
                m_inFlight = job;
                haveJob = true;
            }
        }
        if (haveJob) {
            const QImage image = renderPage(document, job);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_inFlight.reset();
            }
            if (!image.isNull()) {
                QMetaObject::invokeMethod(
                    m_receiver, [done = m_imageDone, job, image] { done(job, image); }, Qt::QueuedConnection);
            }
            continue;
        }
        // Idle: read page sizes in batches, looking for new jobs in between. Poppler reads only the page
        // dictionaries; asking QtPdf would read the file over and over.
        if (!sizesFrom && !triedPoppler) {
            sizesFrom = Poppler::Document::load(m_path);
            if (sizesFrom && (sizesFrom->isLocked() || sizesFrom->numPages() != pageCount)) sizesFrom.reset();
            triedPoppler = true;
        }
        const int end = std::min(pageCount, int(sizes.size()) + kSizeBatch);
        for (int i = int(sizes.size()); i < end; ++i) {
            std::unique_ptr<Poppler::Page> page(sizesFrom ? sizesFrom->page(i) : nullptr);
            sizes.append(page ? page->pageSizeF() : document.pagePointSize(i));
        }
        if (sizes.size() >= pageCount) {
            sizesReported = true;
            QMetaObject::invokeMethod(
                m_receiver, [done = m_sizesDone, sizes] { done(sizes); }, Qt::QueuedConnection);
        }
    }
}
