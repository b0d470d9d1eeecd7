#pragma once

#include "viewers/pdf/PDFPageView.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QPdfDocument;

// Searches a document on its own thread, one page at a time from a first page to the end and then from
// the start, so the engine's lock is held for one page at a time and the window never waits for the
// whole search. Each page's matches (with their bounds) arrive on the receiver's thread as the page is
// done, then the end.
class PDFTextSearch : public QThread {
    Q_OBJECT
public:
    using PageDone = std::function<void(int page, const QList<PDFTextSelection>& matches)>;
    using Finished = std::function<void()>;

    PDFTextSearch(std::shared_ptr<QPdfDocument> document, const QString& needle, int firstPage,
                  PageDone pageDone, Finished finished);
    ~PDFTextSearch() override;

    // Nothing more is delivered, and the search deletes itself: at once when its thread has ended, else
    // when it ends (after the page it is on).
    void cancelAndRelease();

    // The matches of needle on one page, with bounds in QtPdf space.
    static QList<PDFTextSelection> searchPage(QPdfDocument& document, int page, const QString& needle);

protected:
    void run() override;

private:
    std::shared_ptr<QPdfDocument> m_document;
    QString m_needle;
    int m_firstPage;
    PageDone m_pageDone;
    Finished m_finished;
    std::atomic<bool> m_cancelled{false};
};
