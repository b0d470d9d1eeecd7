#include "viewers/pdf/PDFTextSearch.h"

#include "viewers/pdf/PDFPageText.h"

#include <QMetaObject>
#include <QPdfDocument>
#include <QPdfSelection>

PDFTextSearch::PDFTextSearch(std::shared_ptr<QPdfDocument> document, const QString& needle, int firstPage,
                             PageDone pageDone, Finished finished)
    : m_document(std::move(document)), m_needle(needle), m_firstPage(firstPage),
      m_pageDone(std::move(pageDone)), m_finished(std::move(finished)) {}

PDFTextSearch::~PDFTextSearch() {
    m_cancelled = true;
    wait();
}

void PDFTextSearch::cancelAndRelease() {
    m_cancelled = true;
    m_pageDone = {};
    m_finished = {};
    if (isRunning()) {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        if (isRunning()) return;
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
    }
    delete this;
}

QList<PDFTextSelection> PDFTextSearch::searchPage(QPdfDocument& document, int page, const QString& needle) {
    QList<PDFTextSelection> out;
    const PDFPageText text = PDFPageText::normalize(document.getAllText(page).text());
    for (const auto& [at, length] : findPDFText(text.text, needle)) {
        const auto [start, end] = text.rawRange(at, length);
        if (end <= start) continue;
        PDFTextRange range;
        range.page = page;
        range.start = start;
        range.length = end - start;
        range.text = text.text.mid(at, length);
        for (const QPolygonF& polygon : document.getSelectionAtIndex(page, start, end - start).bounds())
            range.bounds.append(polygon.boundingRect());
        range.boundsKnown = true;
        PDFTextSelection match;
        match.ranges.append(range);
        out.append(match);
    }
    return out;
}

void PDFTextSearch::run() {
    const int count = m_document ? m_document->pageCount() : 0;
    for (int k = 0; k < count && !m_cancelled; ++k) {
        const int page = (m_firstPage + k) % count;
        QList<PDFTextSelection> matches = searchPage(*m_document, page, m_needle);
        if (m_cancelled) return;
        QMetaObject::invokeMethod(
            this,
            [this, page, matches] {
                if (!m_cancelled && m_pageDone) m_pageDone(page, matches);
            },
            Qt::QueuedConnection);
    }
    if (m_cancelled) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_cancelled && m_finished) m_finished();
        },
        Qt::QueuedConnection);
}
