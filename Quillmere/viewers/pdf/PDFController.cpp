/*
 * Drives one PDF view for one resource: attach opens the file on a worker, documentOpened fills
 * the view and the bridge, and a short timer later puts the reader back at the stored place. From
 * then on page and scroll changes are saved after a pause, until detach writes the last position.
 * Search also runs on a worker, and its matches are gathered in two lists and published in
 * document order. Highlights live as records on the resource, with the ids of their drawn
 * rectangles kept in m_annotations.
 */
#include "viewers/pdf/PDFController.h"

#include "app/AppState.h"
#include "app/Observable.h"
#include "app/ViewerBridge.h"
#include "model/DataFolder.h"
#include "model/Models.h"
#include "model/Store.h"
#include "platform/FreedMemory.h"
#include "viewers/pdf/PDFHighlightRects.h"
#include "viewers/pdf/PDFTextSearch.h"

#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

void PDFLinkGuard::willClickOnLink(const QUrl& url) {
    AppState::shared().openLink(url);
}

// The view is made without a parent. The destructor deletes it, unless a parent it was given later
// has done so already; the QPointer is then null and the delete does nothing.
PDFController::PDFController(QObject* parent) : QObject(parent), m_pdfView(new StudyPDFView) {
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(kRestoreDelayMs);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDebounceMs);
    connect(&m_restoreTimer, &QTimer::timeout, this, &PDFController::restorePosition);
    connect(&m_saveTimer, &QTimer::timeout, this, &PDFController::savePosition);
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(kSearchPublishMs);
    connect(&m_publishTimer, &QTimer::timeout, this, &PDFController::publishSearch);
}

// Does not write the position: a pending save is stopped with its timer, so detach must come first
// for the last place to be kept.
PDFController::~PDFController() {
    m_restoreTimer.stop();
    m_saveTimer.stop();
    // Workers still running end on their own and free what they hold; nothing of theirs arrives here.
    if (m_loader) m_loader->cancelAndRelease();
    m_loader = nullptr;
    cancelSearch();
    delete m_pdfView.data();
    releaseFreedMemorySoon();
}

// ---- Observed fields ----

void PDFController::setPageIndex(int value) {
    // The signal goes out only when the value really changed, so listeners are not woken by a
    // repeated value. The setters below work the same way.
    if (assignIfChanged(m_pageIndex, value)) Q_EMIT pageIndexChanged();
}
void PDFController::setPageCount(int value) {
    if (assignIfChanged(m_pageCount, value)) Q_EMIT pageCountChanged();
}
void PDFController::setOutline(const QList<OutlineItem>& value) {
    if (assignIfChanged(m_outline, value)) Q_EMIT outlineChanged();
}
void PDFController::setSearchResults(const QList<PDFTextSelection>& results) {
    if (assignIfChanged(m_searchResults, results)) Q_EMIT searchResultsChanged();
}
void PDFController::setSearchIndex(int value) {
    if (assignIfChanged(m_searchIndex, value)) Q_EMIT searchIndexChanged();
}
void PDFController::setNoMatches(bool value) {
    if (assignIfChanged(m_noMatches, value)) Q_EMIT noMatchesChanged();
}
void PDFController::setFailed(bool value) {
    if (assignIfChanged(m_failed, value)) Q_EMIT failedChanged();
}
void PDFController::setSearching(bool value) {
    if (assignIfChanged(m_searching, value)) Q_EMIT searchingChanged();
}

// ---- Attach and detach ----

void PDFController::attach(Resource* resource, ViewerBridge* bridge) {
    // A second call does nothing, and detach does not reset m_attached. A null resource leaves the
    // controller unattached, so a later call can still succeed.
    if (m_attached || !resource) return;
    m_attached = true;
    m_resource = resource;
    m_bridge = bridge;
    StudyPDFView* view = m_pdfView.data();
    if (!view) return;
    view->setAutoScales(true);

    const std::optional<QString> fileName = resource->fileName();
    // Only a bare file name may be joined to the folder; anything else counts as a missing file.
    const QString path = fileName ? dataFilePath(pdfsFolderURL(), *fileName) : QString();
    if (path.isEmpty()) {
        m_failure = Failure::missing;
        setFailed(true);
        // Sent on failure too, after the failed state is set, so a listener finds the outcome in
        // place.
        Q_EMIT loaded();
        return;
    }
    m_path = path;
    // Opened on a worker: the window stays responsive however large the file.
    QPointer<PDFController> self(this);
    m_loading = true;
    // The stored page index has 64 bits and is clamped before it is narrowed to int; a negative
    // one becomes 0. The callbacks hold a QPointer, so a result that comes after the controller is
    // gone is dropped.
    m_loader = new PDFDocumentLoader(
        path, int(std::clamp<qint64>(resource->pdfPageIndex(), 0, std::numeric_limits<int>::max() / 2)), this,
        [self](std::shared_ptr<PDFOpenedDocument> opened) {
            if (self) self->documentOpened(std::move(opened));
        },
        [self](const QList<PDFOutlineEntry>& outline) {
            if (self && self->m_hasDocument) self->setOutline(flattenOutline(outline, 0));
        },
        [self](const QList<QSizeF>& sizes, const QList<PDFPageGeometry>& geometry) {
            if (self && self->m_pdfView) self->m_pdfView->setPageLayout(sizes, geometry);
        });
    // Either the end of the thread or the destructor releases the loader and clears m_loader, so
    // whichever comes second finds null.
    connect(m_loader, &QThread::finished, this, [this] {
        if (m_loader) m_loader->cancelAndRelease();
        m_loader = nullptr;
    });
    m_loader->start();
}

// The order of the steps matters: the view has its document and m_pageCount is set before the
// highlights are drawn, because addAnnotations checks its rectangles against that count. The
// restore is started last, when view, theme and bridge are ready.
void PDFController::documentOpened(std::shared_ptr<PDFOpenedDocument> opened) {
    m_loading = false;
    StudyPDFView* view = m_pdfView.data();
    Resource* resource = m_resource.data();
    if (!opened || opened->failure != PDFOpenedDocument::Failure::none || !opened->document || !view ||
        !resource || m_detached) {
        if (opened) {
            switch (opened->failure) {
            case PDFOpenedDocument::Failure::missing:
                m_failure = Failure::missing;
                break;
            case PDFOpenedDocument::Failure::protected_:
                m_failure = Failure::protected_;
                break;
            default:
                m_failure = Failure::damaged;
            }
        }
        // Only an opening that failed itself is reported as failed. If the view or the resource
        // went away meanwhile, or detach was called, only loaded is emitted.
        if (opened && opened->failure != PDFOpenedDocument::Failure::none) setFailed(true);
        Q_EMIT loaded();
        return;
    }
    m_hasDocument = true;
    view->setDocument(opened->document, std::move(opened->layout));
    setPageCount(view->pageCount());
    setOutline(flattenOutline(opened->outline, 0));

    if (assignIfChanged(m_theme, pdfThemeFromStored(resource->pdfTheme()))) Q_EMIT themeChanged();
    applyTheme();

    for (Highlight* h : resource->highlights())
        addAnnotations(h);

    // The connections are kept so that detach can cut them while the view still exists.
    m_observers.append(connect(view, &StudyPDFView::currentPageChanged, this, &PDFController::pageDidChange));
    m_observers.append(
        connect(view, &StudyPDFView::selectionChanged, this, &PDFController::selectionDidChange));
    m_observers.append(
        connect(view, &StudyPDFView::linkActivated, &m_linkGuard, &PDFLinkGuard::willClickOnLink));

    if (m_bridge) {
        m_bridge->setCanHighlight(true);
        installBridgeSlots();
    }
    // Until this timer has fired, m_restored is false and neither pageDidChange nor savePosition
    // does anything, so the view's opening position cannot overwrite the stored one.
    m_restoreTimer.start();
    Q_EMIT loaded();
}

// The bridge can hold these functions longer than the controller lives, so each one checks the
// QPointer before it uses the controller.
void PDFController::installBridgeSlots() {
    QPointer<PDFController> self(this);
    m_bridge->currentAnchor = [self]() -> std::optional<Anchor> {
        if (!self) return std::nullopt;
        return Anchor::page(self->pageIndex());
    };
    m_bridge->jump = [self](const Anchor& anchor) {
        if (!self || anchor.kind() != Anchor::Kind::page) return;
        // Brings the 64-bit index into the range of int, so the cast cannot wrap; goToPage then
        // clamps it to the pages.
        const qint64 index = std::clamp<qint64>(anchor.pageIndex(), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max());
        self->goToPage(int(index));
    };
    m_bridge->jumpToHighlight = [self](Highlight* h) {
        if (self) self->jumpToHighlight(h);
    };
    m_bridge->addHighlight = [self](HighlightCategory category) {
        if (self) self->addHighlight(category);
    };
    m_bridge->removeHighlight = [self](Highlight* h) {
        if (self) self->removeHighlight(h);
    };
    m_bridge->captureRegion = [self](const QRectF& rect, ViewerBridge::ImageCompletion done) {
        // The completion is called before this returns, and with no image when the controller is
        // gone, so a caller is not left waiting.
        done(self ? self->captureRegion(rect) : std::nullopt);
    };
}

void PDFController::detach() {
    if (!m_attached || m_detached) return;
    // Set before anything else, so that a document still being opened is turned away by
    // documentOpened when it arrives.
    m_detached = true;
    // The timers' later effects end here; the position is written now.
    m_restoreTimer.stop();
    m_saveTimer.stop();
    // If the restore has not run yet this writes nothing, and the place stored earlier stays.
    savePosition();
    for (const QMetaObject::Connection& c : std::as_const(m_observers))
        disconnect(c);
    m_observers.clear();
}

// ---- Position ----

void PDFController::goToPage(int index) {
    if (!document() || !m_pdfView) return;
    // With 10 pages, 50 becomes 9 and -4 becomes 0. With no pages the target is 0, and the test
    // against the view's own count stops the jump.
    const int target = std::max(std::min(index, m_pageCount - 1), 0);
    if (target < m_pdfView->pageCount()) m_pdfView->goToPage(target);
}

void PDFController::pageDidChange() {
    if (!m_restored || !document() || !m_pdfView || m_pageCount < 1) return;
    setPageIndex(m_pdfView->currentPage());
    m_saveTimer.start(); // restarts: one save after the last change
}

void PDFController::selectionDidChange() {
    if (m_bridge && m_pdfView) m_bridge->setSelectedText(m_pdfView->selection().text());
}

void PDFController::restorePosition() {
    Resource* r = m_resource.data();
    if (!r || !document() || !m_pdfView || m_detached) return;
    const qint64 last = std::max<qint64>(m_pageCount - 1, 0);
    // With 10 pages a stored index of 14 opens the last page, index 9. A negative index moves
    // nothing, yet the restore still counts as done.
    const qint64 page = std::min<qint64>(r->pdfPageIndex(), last);
    if (page >= 0 && page < m_pageCount) {
        // A negative y means there is no point to return to, so only the page is used.
        if (r->pdfPointY() >= 0)
            m_pdfView->goToDestination(
                PDFDestination{int(page), QPointF(r->pdfPointX(), r->pdfPointY()), true});
        else
            m_pdfView->goToPage(int(page));
    }
    m_restored = true;
    // Connected only after the restore: from here on scrolling within a page also schedules a
    // save.
    m_observers.append(
        connect(m_pdfView, &StudyPDFView::visibleAreaChanged, this, &PDFController::pageDidChange));
    // Called directly because the restore may not have moved the view; it publishes the current
    // page either way.
    pageDidChange();
}

void PDFController::savePosition() {
    Resource* r = m_resource.data();
    if (!m_restored || !r || !document() || !m_pdfView) return;
    const PDFDestination dest = m_pdfView->currentDestination();
    // Without a page and a point the stored place is left as it was.
    if (dest.page < 0 || !dest.hasPoint) return;
    r->setPdfPageIndex(dest.page);
    r->setPdfPointX(dest.point.x());
    r->setPdfPointY(dest.point.y());
    r->raiseProgress(readingFraction());
}

// Scroll metrics go before the page index. A document 3000 high in a viewport of 1000 at offset
// 500 gives 500 / 2000 = 0.25; without metrics, index 3 of 7 pages gives 3 / 6 = 0.5.
double PDFController::readingFractionFrom(const std::optional<ScrollMetrics>& metrics, int pageIndex,
                                          int pageCount) {
    if (metrics) {
        const double range = metrics->documentHeight - metrics->viewportHeight;
        // Written as a negation so that a NaN range gives 0 as well, like a document that fits its
        // viewport.
        if (!(range > 1)) return 0;
        const double f = metrics->offset / range;
        if (std::isnan(f)) return 0;
        return std::clamp(f, 0.0, 1.0);
    }
    // A single page would divide by zero, so it counts as 0.
    if (pageCount < 2) return 0;
    return std::clamp(double(pageIndex) / double(pageCount - 1), 0.0, 1.0);
}

double PDFController::readingFraction() const {
    std::optional<ScrollMetrics> metrics;
    if (m_pdfView && m_pdfView->documentHeight() > 0) {
        metrics = ScrollMetrics{m_pdfView->documentHeight(), double(m_pdfView->viewport()->height()),
                                double(m_pdfView->verticalScrollBar()->value())};
    }
    return readingFractionFrom(metrics, m_pageIndex, m_pageCount);
}

// ---- Outline ----

QList<PDFController::OutlineItem> PDFController::flattenOutline(const QList<PDFOutlineEntry>& entries,
                                                                int depth) {
    // Each entry is followed at once by its children, one level deeper: a chapter with two
    // sections gives the depths 0, 1, 1.
    QList<OutlineItem> out;
    for (const PDFOutlineEntry& entry : entries) {
        OutlineItem item;
        // The id is new on every call, so an id kept from an earlier outline finds nothing in this
        // one.
        item.id = QUuid::createUuid();
        item.label = entry.title.isEmpty() ? QStringLiteral("Untitled") : entry.title;
        item.depth = depth;
        item.outline = entry.node;
        out.append(item);
        out.append(flattenOutline(entry.children, depth + 1));
    }
    return out;
}

void PDFController::goToOutlineItem(const OutlineItem& item) {
    if (!document() || !m_pdfView) return;
    const PDFOutlineNode& node = item.outline;
    // A page inside the document goes before a link. The point comes from the Qt PDF location if
    // there is one, else from the unrotated fraction; with neither, the jump is to the page alone.
    if (node.page >= 0 && node.page < m_pageCount) {
        PDFDestination dest{node.page, {}, false};
        const PDFPageGeometry g = m_pdfView->pageGeometry(node.page);
        if (node.qtPdfLocation) {
            dest.point = g.pageFromQtPdf(*node.qtPdfLocation);
            dest.hasPoint = true;
        } else if (node.unrotatedFraction) {
            dest.point = g.pageFromDisplay(
                g.displayFromUnrotatedFraction(node.unrotatedFraction->x(), node.unrotatedFraction->y()));
            dest.hasPoint = true;
        }
        m_pdfView->goToDestination(dest);
    } else if (node.uri) {
        AppState::shared().openLink(*node.uri);
    }
}

// ---- Search ----

void PDFController::cancelSearch() {
    // Leaves the observed fields alone, so none of their signals goes out when the destructor
    // calls this; clearSearch resets them itself.
    m_publishTimer.stop();
    if (m_search) m_search->cancelAndRelease();
    m_search = nullptr;
    m_foundBefore.clear();
    m_foundFrom.clear();
    m_publishedBefore = 0;
    m_searchShown = false;
    releaseFreedMemorySoon();
}

void PDFController::clearSearch() {
    cancelSearch();
    setSearching(false);
    setNoMatches(false);
    setSearchResults({});
    if (m_pdfView) {
        m_pdfView->setHighlightedSelections({});
        m_pdfView->clearSelection();
    }
}

void PDFController::search(const QString& query) {
    // Only spaces and tabs are trimmed, and only at the ends; other white space, such as a line
    // break, stays in the needle.
    qsizetype begin = 0, end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(query.at(begin)))
        ++begin;
    while (end > begin && blank(query.at(end - 1)))
        --end;
    const QString needle = query.mid(begin, end - begin);
    // Comes before the test for an empty needle, so emptying the query also removes the old
    // matches.
    clearSearch();
    if (needle.isEmpty() || !document() || !m_pdfView) return;
    // Page by page on a worker, from the reader's page to the end and then from the start: the first
    // match from the reader's page on is shown as soon as it is found.
    setSearchIndex(0);
    // Kept for the whole search, because searchPageDone sorts pages against it even after the
    // reader has moved on.
    m_searchFirstPage = std::clamp(m_pageIndex, 0, std::max(m_pageCount - 1, 0));
    QPointer<PDFController> self(this);
    m_search = new PDFTextSearch(
        m_path, m_pdfView->pageGeometries(), needle, m_searchFirstPage,
        [self](int page, const QList<PDFTextSelection>& matches) {
            if (self) self->searchPageDone(page, matches);
        },
        [self] {
            if (!self) return;
            // Called from the search object itself: it goes once this call has returned.
            self->m_search->wait();
            self->m_search->deleteLater();
            self->m_search = nullptr;
            releaseFreedMemorySoon(); // its workers' documents
            // Matches may still be waiting for the publish timer; they must be in the results
            // before the next line asks whether there are any.
            self->publishSearch();
            self->setNoMatches(self->m_searchResults.isEmpty());
            self->setSearching(false);
        });
    setSearching(true);
    m_search->start();
}

void PDFController::searchPageDone(int page, const QList<PDFTextSelection>& matches) {
    // Pages are not found in document order, so there are two lists. In 8 pages with the reader at
    // index 5, pages 5 to 7 go to m_foundFrom and 0 to 4 to m_foundBefore. Within a list the
    // matches keep their order of arrival.
    if (matches.isEmpty()) return;
    (page >= m_searchFirstPage ? m_foundFrom : m_foundBefore).append(matches);
    // The first match shown at once; the rest gathered and published now and then.
    if (!m_searchShown) {
        publishSearch();
    } else if (!m_publishTimer.isActive()) {
        // A timer that already runs is not restarted, so a steady stream of matches cannot put off
        // publishing.
        m_publishTimer.start();
    }
}

void PDFController::publishSearch() {
    m_publishTimer.stop();
    const int before = int(m_foundBefore.size());
    const int total = before + int(m_foundFrom.size());
    // The lists only grow during a search, so an equal count means nothing new. A search without
    // matches also ends here, and m_searchShown stays false.
    if (total == int(m_searchResults.size())) return;
    QList<PDFTextSelection> results = m_foundBefore + m_foundFrom;
    // The current match stays the same match as the list grows in front of it.
    int current = m_searchIndex;
    if (!m_searchShown) {
        // The first match at or after the reader's page, else (all matches lie before it) the first.
        current = m_foundFrom.isEmpty() ? 0 : before;
    } else if (current >= m_publishedBefore) {
        // With 2 matches published in front and the current index 3, a front list grown to 5 moves
        // the index to 6. An index inside the front list needs no shift, as that list grows at its
        // end.
        current += before - m_publishedBefore;
    }
    m_publishedBefore = before;
    // Goes out before the index, so that a listener to the index finds the match already in the
    // list.
    setSearchResults(results);
    if (m_pdfView) m_pdfView->setHighlightedSelections(m_searchResults);
    // Pages are searched from the reader's page to the end before the start: the first match found is
    // the one to show.
    if (!m_searchShown) {
        m_searchShown = true;
        setSearchIndex(current);
        showCurrentMatch();
        return;
    }
    setSearchIndex(current);
}

void PDFController::showCurrentMatch() {
    if (!m_pdfView || m_searchIndex < 0 || m_searchIndex >= m_searchResults.size()) return;
    m_pdfView->setSelection(m_searchResults[m_searchIndex], true);
}

void PDFController::stepMatch(int delta) {
    const int count = int(m_searchResults.size());
    if (count == 0) return;
    // Wraps round in both directions. The remainder keeps the sign in C++, so stepping back from 0
    // in 5 matches gives -1, and adding 5 makes it 4.
    setSearchIndex((((m_searchIndex + delta) % count) + count) % count);
    showCurrentMatch();
}

// ---- Theme ----

void PDFController::setTheme(PDFTheme theme) {
    // Choosing the theme already in use emits nothing, but it is still stored and applied.
    if (assignIfChanged(m_theme, theme)) Q_EMIT themeChanged();
    if (Resource* r = m_resource.data()) r->setPdfTheme(rawValue(theme));
    applyTheme();
}

void PDFController::applyTheme() {
    if (!m_pdfView) return;
    m_pdfView->setColorMatrix(PDFColorMatrix::forTheme(m_theme));
    m_pdfView->setPageBackground(pdfThemeBackground(m_theme, m_pdfView->palette().color(QPalette::Mid)));
}

// ---- Highlights ----

void PDFController::addHighlight(HighlightCategory category) {
    Resource* r = m_resource.data();
    if (!r || !document() || !m_pdfView || m_pdfView->selection().isEmpty()) return;
    QList<PDFRectEntry> entries;
    for (const PDFSelectionLine& line : m_pdfView->selectionLines()) {
        // Lines without an area cannot be drawn and are left out; if none remains, no highlight is
        // made.
        if (line.bounds.width() > 0 && line.bounds.height() > 0)
            entries.append(PDFRectEntry{line.page, line.bounds});
    }
    if (entries.isEmpty()) return;
    const QString text = m_pdfView->selection().text();
    if (text.isEmpty()) return;
    ModelContext* context = mainContext();
    if (!context) return;
    // The anchor is the page of the first line kept, even when the selection runs over several
    // pages.
    auto* h = new Highlight(category, text, Anchor::page(entries.first().page));
    h->setPdfRects(encodePDFRects(entries));
    // A record the context did not take still belongs to this function and is deleted. The link to
    // the resource is made only after the insert has succeeded.
    if (!context->insert(h)) {
        delete h;
        return;
    }
    h->setResource(r);
    addAnnotations(h);
    m_pdfView->clearSelection();
}

void PDFController::addAnnotations(Highlight* highlight) {
    if (!highlight || !document() || !m_pdfView) return;
    // A list drawn before for the same record is taken off first, so none is left behind unreachable.
    for (int id : m_annotations.value(highlight->id()))
        m_pdfView->removeAnnotation(id);
    QList<int> drawn;
    const QColor color = pdfHighlightColor(highlight->categoryRaw());
    for (const QList<double>& numbers : decodePDFRects(highlight)) {
        const std::optional<PDFRectEntry> entry = pdfRectEntry(numbers, m_pageCount);
        if (!entry) continue;
        // An id of 0 means that nothing was drawn, so it is not kept for removal.
        if (const int id = m_pdfView->addAnnotation(entry->page, entry->rect, color)) drawn.append(id);
    }
    // Stored even when the list is empty, so the ids removed above do not stay behind.
    m_annotations.insert(highlight->id(), drawn);
}

// Takes off the drawing and forgets its ids; the record itself is not deleted here.
void PDFController::removeHighlight(Highlight* highlight) {
    if (!highlight) return;
    const auto it = m_annotations.constFind(highlight->id());
    if (it == m_annotations.constEnd()) return;
    if (m_pdfView) {
        for (int id : *it)
            m_pdfView->removeAnnotation(id);
    }
    m_annotations.erase(it);
}

void PDFController::jumpToHighlight(Highlight* highlight) {
    if (!highlight) return;
    const QList<QList<double>> entries = decodePDFRects(highlight);
    if (!entries.isEmpty() && document() && m_pdfView) {
        // Only the first rectangle is tried. If it cannot be used, the highlight's anchor decides
        // the jump through the bridge.
        if (const std::optional<PDFRectEntry> first = pdfRectEntry(entries.first(), m_pageCount)) {
            const QRectF r = first->rect.normalized();
            // The top moves up by one margin and the height grows by two, which leaves the same
            // room above and below.
            m_pdfView->goToRect(first->page, QRectF(r.x(), r.y() - kHighlightJumpMargin, r.width(),
                                                    r.height() + 2 * kHighlightJumpMargin));
            return;
        }
    }
    if (const std::optional<Anchor> anchor = highlight->anchor()) {
        if (m_bridge) m_bridge->jump(*anchor);
    }
}

std::optional<QImage> PDFController::captureRegion(const QRectF& rect) {
    StudyPDFView* view = m_pdfView.data();
    if (!view || !document() || m_pageCount < 1) return std::nullopt;
    // The rectangle is read in the coordinates of the viewer area when that holds the view,
    // otherwise in those of the view itself.
    QWidget* from = m_viewerArea && m_viewerArea->isAncestorOf(view) ? m_viewerArea.data() : view;
    const QRectF area(view->viewport()->mapFrom(from, rect.topLeft()), rect.size());
    // The centre picks the page, so a region over two pages yields only the part on that one.
    const int page = view->pageAt(area.center(), true);
    if (page < 0) return std::nullopt;
    // At zoom 2, a region that starts 100 to the right of the page's left edge and is 300 wide
    // covers 50 to 200 in displayed points.
    const QRectF pageRect = view->pageRectInViewport(page);
    const double zoom = view->scaleFactor();
    const QSizeF size = view->pageDisplaySize(page);
    // The region in the page's displayed points, clipped to the page.
    const QRectF display = QRectF((area.topLeft() - pageRect.topLeft()) / zoom, area.size() / zoom)
                               .normalized()
                               .intersected(QRectF(QPointF(0, 0), size));
    if (!(display.width() > kCaptureMinSide && display.height() > kCaptureMinSide)) return std::nullopt;
    // Twice the zoom, held between the two limits; the pixel limit below can still bring it under
    // the minimum.
    double s = std::min(std::max(2 * zoom, kCaptureMinScale), kCaptureMaxScale);
    // Never more than kCaptureMaxPixels, whatever the page's size.
    const double pixels = display.width() * s * display.height() * s;
    // The pixel count grows with the square of the scale, so four times too many pixels halve it.
    if (pixels > double(kCaptureMaxPixels)) s *= std::sqrt(double(kCaptureMaxPixels) / pixels);
    const int width = int(display.width() * s);
    const int height = int(display.height() * s);
    if (width < 1 || height < 1) return std::nullopt;
    // The whole page at scale s, which is the space the clip rectangle is measured in.
    const QSize full(int(std::lround(size.width() * s)), int(std::lround(size.height() * s)));
    const QRect clip(int(display.x() * s), int(display.y() * s), width, height);
    QImage image = view->renderUnfiltered(page, full, clip);
    if (image.isNull()) return std::nullopt;
    if (image.size() != QSize(width, height)) image = image.copy(0, 0, width, height);
    // Makes the image report its size in page points: 600 pixels at a scale of 3 count as 200.
    image.setDevicePixelRatio(s);
    return image;
}
