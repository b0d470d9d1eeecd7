#pragma once

#include "viewers/pdf/PDFTheme.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One page image to make: the page at pixelSize (the whole page), or only the part clip of it (in the
// pixels of pixelSize), composited on white and passed through the colour transform.
struct PDFRenderJob {
    int page = -1;
    QSize pixelSize;
    QRect clip; // null: the whole page
    PDFColorMatrix matrix;
    quint64 themeGeneration = 0;
    friend bool operator==(const PDFRenderJob& a, const PDFRenderJob& b) {
        return a.page == b.page && a.pixelSize == b.pixelSize && a.clip == b.clip &&
               a.themeGeneration == b.themeGeneration;
    }
};

// Renders page images on its own thread, so the GUI thread never waits for a page to be drawn. The
// engine serialises its calls process-wide; the renderer holds it for one page image at a time. Jobs are
// replaced, not appended: the newest list is what the view still wants.
class PDFPageRenderer : public QThread {
    Q_OBJECT
public:
    using ImageDone = std::function<void(const PDFRenderJob&, const QImage&)>;

    // Results are delivered on receiver's thread through queued calls; none arrive after receiver is gone.
    PDFPageRenderer(std::shared_ptr<class QPdfDocument> document, QObject* receiver, ImageDone imageDone);
    ~PDFPageRenderer() override; // stops and joins

    void setJobs(const QList<PDFRenderJob>& jobs);
    void stop();

    // Renders one page image the same way, on the calling thread, with the given document.
    static QImage renderPage(class QPdfDocument& document, const PDFRenderJob& job);

protected:
    void run() override;

private:
    std::shared_ptr<class QPdfDocument> m_document;
    QObject* m_receiver; // outlives the thread: its owner joins the thread before it goes
    ImageDone m_imageDone;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PDFRenderJob> m_jobs;
    std::optional<PDFRenderJob> m_inFlight;
    bool m_stop = false;
};
