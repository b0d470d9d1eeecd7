#pragma once

#include "viewers/pdf/PDFPageGeometry.h"
#include "viewers/pdf/PDFPageView.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace Poppler {
class Page;
}

// Searches a document on its own threads, from a first page to the end and then from the start. It reads
// the text through poppler, which has no process-wide lock, so neither the window nor the page renderer
// ever waits for it, and several pages can be read at once. Each page's matches (with their bounds) arrive on
// the thread the search was made on as the page is done, then the end.
class PDFTextSearch : public QThread {
    Q_OBJECT
public:
    using PageDone = std::function<void(int page, const QList<PDFTextSelection>& matches)>;
    using Finished = std::function<void()>;

    static constexpr int kMaxWorkers = 3; // poppler instances reading pages side by side

    // geometry: every page's coordinate spaces, as the view has them.
    PDFTextSearch(const QString& path, const QList<PDFPageGeometry>& geometry, const QString& needle,
                  int firstPage, PageDone pageDone, Finished finished);
    ~PDFTextSearch() override;

    // Nothing more is delivered, and the search deletes itself: at once when its thread has ended, else
    // when it ends (after the page it is on).
    void cancelAndRelease();

    // The matches of needle on one page, with bounds in QtPdf space. The page's text is read as the
    // viewer reads it: a word hyphenated at a line end is whole, lines end with "\n".
    static QList<PDFTextSelection> searchPage(const Poppler::Page& page, int index,
                                              const PDFPageGeometry& geometry, const QString& needle);

protected:
    void run() override;

private:
    QString m_path;
    QList<PDFPageGeometry> m_geometry;
    QString m_needle;
    int m_firstPage;
    PageDone m_pageDone;
    Finished m_finished;
    std::atomic<bool> m_cancelled{false};
};
