#include "viewers/pdf/PDFPageRenderer.h"

#include <QMetaObject>
#include <QPdfDocument>

PDFPageRenderer::PDFPageRenderer(std::shared_ptr<QPdfDocument> document, QObject* receiver,
                                 ImageDone imageDone)
    : m_document(std::move(document)), m_receiver(receiver), m_imageDone(std::move(imageDone)) {}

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
        // QtPdf scales the page by (clip width - 1) / image width across and likewise down, so content
        // drifts by its depth into the page; a clip one pixel larger than the image scales it by 1.
        QPdfDocumentRenderOptions options;
        options.setScaledSize(job.pixelSize);
        options.setScaledClipRect(QRect(job.clip.topLeft(), job.clip.size() + QSize(1, 1)));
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
    if (!m_document) return;
    for (;;) {
        PDFRenderJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            // Tested before the queue is read, since stop leaves the queue empty and front needs
            // an element.
            if (m_stop) return;
            job = m_jobs.front();
            m_jobs.pop_front();
            m_inFlight = job;
        }
        const QImage image = renderPage(*m_document, job);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inFlight.reset();
        }
        // A failed render is dropped here, so the callback does not have to deal with null images.
        if (!image.isNull()) {
            QMetaObject::invokeMethod(
                m_receiver, [done = m_imageDone, job, image] { done(job, image); }, Qt::QueuedConnection);
        }
    }
}
