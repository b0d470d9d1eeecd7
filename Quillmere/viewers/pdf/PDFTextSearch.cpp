/*
 * Finds a needle in a PDF page by page, off the calling thread, and hands the matches back through
 * callbacks. run() lets a few workers, with a poppler document apiece, draw page numbers from a
 * shared counter, and searchPage() turns a page into text plus character boxes so that a hit in
 * the text maps to rectangles. Results wait under a mutex until the pages before them are in, then
 * are queued to the object's thread. m_cancelled is shared by the workers, the queued calls and
 * the owner.
 */
#include "viewers/pdf/PDFTextSearch.h"

#include "viewers/pdf/PDFPageText.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poppler-qt6.h>

PDFTextSearch::PDFTextSearch(const QString& path, const QList<PDFPageGeometry>& geometry,
                             const QString& needle, int firstPage, PageDone pageDone, Finished finished)
    : m_path(path), m_geometry(geometry), m_needle(needle), m_firstPage(firstPage),
      m_pageDone(std::move(pageDone)), m_finished(std::move(finished)) {}

PDFTextSearch::~PDFTextSearch() {
    // A QThread must not be destroyed while it runs, so the flag is set first to keep the wait
    // down to the pages being read.
    m_cancelled = true;
    wait();
}

void PDFTextSearch::cancelAndRelease() {
    // Queued calls test the flag and the callbacks when they run, so results already posted are
    // dropped too.
    m_cancelled = true;
    m_pageDone = {};
    m_finished = {};
    if (isRunning()) {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        // The thread may end between the first test and the connect, and the signal would then be
        // missed. If this second test finds it ended, the connection is undone and the deletion is
        // requested below.
        if (isRunning()) return;
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
    }
    deleteLater(); // it may be the caller's caller
}

QList<PDFTextSelection> PDFTextSearch::searchPage(const Poppler::Page& page, int index,
                                                  const PDFPageGeometry& geometry, const QString& needle) {
    // The page's words in reading order, joined into text with a box for every character (display space;
    // the spaces and line breaks put in between have none).
    QString text;
    // Stays parallel to text, one entry per QChar, so the offsets of a match index both.
    QList<QRectF> boxes;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    for (size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox& word = *words[w];
        const QString t = word.text();
        // The page's last word does not count as a line end, which also keeps words[w + 1] within
        // range.
        const bool lineEnd = !word.nextWord() && w + 1 < words.size();
        // A hyphen at a line end before a lower-case letter joins the word, as the page text does.
        const bool joined = lineEnd && t.size() > 1 && t.endsWith(QLatin1Char('-')) &&
                            !words[w + 1]->text().isEmpty() && words[w + 1]->text().at(0).isLower();
        const qsizetype count = joined ? t.size() - 1 : t.size();
        for (qsizetype i = 0; i < count; ++i) {
            text.append(t.at(i));
            boxes.append(word.charBoundingBox(int(i)));
        }
        // "exam-" followed by "ple" adds four characters and no separator, so the text reads
        // "example" and matches as one word.
        if (joined) continue;
        if (lineEnd) {
            text.append(QLatin1Char('\n'));
            boxes.append(QRectF());
        } else if (word.hasSpaceAfter()) {
            text.append(QLatin1Char(' '));
            boxes.append(QRectF());
        }
    }
    QList<PDFTextSelection> out;
    for (const auto& [at, length] : findPDFText(text, needle)) {
        PDFTextRange range;
        range.page = index;
        range.start = at;
        range.length = length;
        range.text = text.mid(at, length);
        for (int i = at; i < at + length; ++i) {
            // Separators inside a match have an empty box and are skipped, so bounds can hold
            // fewer rectangles than length.
            if (!boxes[i].isEmpty()) range.bounds.append(geometry.qtPdfFromDisplay(boxes[i]));
        }
        range.boundsKnown = true;
        PDFTextSelection match;
        match.ranges.append(range);
        out.append(match);
    }
    return out;
}

void PDFTextSearch::run() {
    const int count = int(m_geometry.size());
    // A few poppler instances read pages side by side; results are handed on in search order.
    const int workers = std::clamp(QThread::idealThreadCount() / 4, 1, kMaxWorkers);
    std::mutex mutex;
    std::vector<std::optional<QList<PDFTextSelection>>> done(size_t(std::max(count, 0)));
    int delivered = 0; // pages handed on, in search order
    std::atomic<int> next{0};
    auto work = [&] {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(m_path);
        // A worker that cannot use the document leaves before drawing a number, so the pages
        // remain for the others. A differing page count would put indexes out of step with
        // m_geometry.
        if (!document || document->isLocked() || document->numPages() != count) return;
        for (int k = next++; k < count && !m_cancelled; k = next++) {
            // With 10 pages and m_firstPage 7, k = 0, 1, 2 gives pages 7, 8, 9 and k = 3 wraps to
            // page 0.
            const int index = (m_firstPage + k) % count;
            const std::unique_ptr<Poppler::Page> page(document->page(index));
            QList<PDFTextSelection> matches;
            if (page) matches = searchPage(*page, index, m_geometry[index], m_needle);
            std::lock_guard<std::mutex> lock(mutex);
            done[size_t(k)] = std::move(matches);
            // If k = 1 is done before k = 0 it waits here; finishing k = 0 then posts both in
            // order.
            for (; delivered < count && done[size_t(delivered)]; ++delivered) {
                const int at = (m_firstPage + delivered) % count;
                QMetaObject::invokeMethod(
                    this,
                    [this, at, found = std::move(*done[size_t(delivered)])] {
                        if (!m_cancelled && m_pageDone) m_pageDone(at, found);
                    },
                    Qt::QueuedConnection);
                done[size_t(delivered)] = QList<PDFTextSelection>();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i)
        helpers.emplace_back(work);
    work();
    // The workers hold references to the locals above, so they must end before run() returns.
    // Joining first also puts the finishing call behind the page calls in the queue.
    for (std::thread& t : helpers)
        t.join();
    if (m_cancelled) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_cancelled && m_finished) m_finished();
        },
        Qt::QueuedConnection);
}
