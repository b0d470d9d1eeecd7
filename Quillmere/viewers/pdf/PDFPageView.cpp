/*
 * Shows the pages of a PDF as one centred column in a scroll area and draws them from images made
 * on a renderer thread. Scrolling, resizing and zooming find the visible pages anew, trim the
 * image cache and hand the renderer a fresh job list; finished images come back through
 * onImageRendered, enter the cache and cause a repaint. Page sizes are kept at scale 1, and points
 * pass between page, display (scale 1, from the page's top-left) and viewport coordinates through
 * the page's geometry, m_scale and the scroll bars. Two generation counters tell results of an
 * earlier document or colour theme from current ones. The layout has to be computed before
 * anything asks which pages are visible.
 */
#include "viewers/pdf/PDFPageView.h"

#include "platform/FreedMemory.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <poppler-link.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace {

// The rectangle must not have a negative width or height, because std::clamp needs its lower bound
// to be no greater than its upper one. The right and bottom edges count as inside.
QPointF clampInto(const QPointF& p, const QRectF& r) {
    return {std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom())};
}

} // namespace

// An image that is null adds 0, so an entry holding just one of the two is counted correctly.
qint64 PDFPageView::CachedPage::bytes() const {
    return base.image.sizeInBytes() + detail.image.sizeInBytes();
}

PDFPageView::PDFPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change over links and text.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before painting, so paintEvent has to fill the exposed area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    m_background = palette().color(QPalette::Mid);
    m_autoScroll.setInterval(kAutoScrollInterval);
    connect(&m_autoScroll, &QTimer::timeout, this, &PDFPageView::autoScrollStep);
}

PDFPageView::~PDFPageView() {
    m_renderer.reset(); // joins the thread before this object goes
}

void PDFPageView::setDocument(QPdfDocument* document, const QString& filePath) {
    if (!document) {
        setDocument(std::shared_ptr<QPdfDocument>(), PDFDocumentLayout());
        return;
    }
    PDFDocumentLayout layout = PDFDocumentLayout::read(*document, filePath);
    // The deleter does nothing: the caller keeps ownership and must keep the document alive for as
    // long as this view and its renderer use it.
    setDocument(std::shared_ptr<QPdfDocument>(document, [](QPdfDocument*) {}), std::move(layout));
}

// Takes a document together with its layout. A layout whose sizes or geometry do not match the
// page count is treated like no document at all, and the view ends up empty. The scale and the
// auto-fit setting carry over from the document before.
void PDFPageView::setDocument(std::shared_ptr<QPdfDocument> document, PDFDocumentLayout layout) {
    // Joins the old render thread first, so it is no longer drawing from the document when that is
    // replaced below.
    m_renderer.reset();
    // Raised here as well as below, so that queued results of the old document are also refused
    // when no new renderer is started.
    ++m_documentGeneration;
    m_document = std::move(document);
    m_poppler = std::move(layout.poppler);
    m_links.clear();
    m_cache.clear();
    m_postedJobs.clear();
    m_annotations.clear();
    m_matches.clear();
    const bool hadSelection = !m_selection.isEmpty();
    m_selection = {};
    m_sizes.clear();
    m_geometry.clear();
    m_currentPage = 0;

    const int count = m_document ? m_document->pageCount() : 0;
    if (count > 0 && layout.sizes.size() == count && layout.geometry.size() == count) {
        m_sizes.assign(layout.sizes.begin(), layout.sizes.end());
        m_geometry.assign(layout.geometry.begin(), layout.geometry.end());
        const quint64 generation = ++m_documentGeneration;
        // Results of an earlier document may still be queued; the generation tells them apart.
        m_renderer = std::make_unique<PDFPageRenderer>(
            m_document, this, [this, generation](const PDFRenderJob& job, const QImage& image) {
                if (generation == m_documentGeneration) onImageRendered(job, image);
            });
        m_renderer->start();
    } else {
        m_document.reset();
        m_poppler.reset();
    }
    m_selector.setDocument(m_document.get(), [this](int page) { return pageGeometry(page); });
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    relayout(false);
    viewport()->update();
    if (hadSelection) Q_EMIT selectionChanged();
    Q_EMIT documentChanged();
}

// Replaces sizes and geometry of the same document. Lists of another length are ignored. If no
// size differs, the column stays as it is and only the geometry and the links derived from it are
// renewed.
void PDFPageView::setPageLayout(const QList<QSizeF>& sizes, const QList<PDFPageGeometry>& geometry) {
    if (sizes.size() != pageCount() || geometry.size() != pageCount()) return;
    bool same = true;
    for (int i = 0; i < pageCount() && same; ++i)
        same = sizes[i] == m_sizes[size_t(i)];
    m_geometry.assign(geometry.begin(), geometry.end());
    m_links.clear(); // their areas came from the estimates
    if (same) return;
    std::optional<PDFDestination> keep;
    // Taken by hand before m_sizes changes: relayout(true) would read the position afterwards,
    // mixing the new sizes with the old page tops.
    if (!m_pageTops.empty()) keep = currentDestination();
    m_sizes.assign(sizes.begin(), sizes.end());
    relayout(false);
    if (keep) goToDestination(*keep);
}

// ---- Zoom and layout ----

void PDFPageView::setAutoScales(bool on) {
    // Switching this off leaves the present scale in place; switching it on fits at once.
    m_autoScales = on;
    if (on) relayout(true);
}

// Choosing a scale ends auto-fit, even when the clamped value equals the present one and nothing
// is laid out again. NaN and infinity are turned away first, since std::clamp would let NaN
// through into the layout.
void PDFPageView::setScaleFactor(double scale) {
    if (!std::isfinite(scale)) return;
    m_autoScales = false;
    const double clamped = std::clamp(scale, kMinScale, kMaxScale);
    if (clamped == m_scale) return;
    m_scale = clamped;
    relayout(true);
}

void PDFPageView::zoomIn() {
    setScaleFactor(m_scale * kZoomStep);
}

void PDFPageView::zoomOut() {
    setScaleFactor(m_scale / kZoomStep);
}

double PDFPageView::fitScale() const {
    // The whole area less room for the vertical bar, shown or not, so fitting never makes it come and go.
    double width = contentsRect().width();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    width -= 2 * kPageMargin;
    // With no page width or no room there is nothing to fit, so the scale stays. Otherwise, 900
    // pixels of room and a widest page of 600 give 1.5, before clamping.
    if (m_maxPageWidth <= 0 || width <= 0) return m_scale;
    return std::clamp(width / m_maxPageWidth, kMinScale, kMaxScale);
}

// Computes the scale, page tops and document extent, then brings everything that depends on them
// up to date. With keepPosition the point at the view's top-left corner is noted first, while
// m_scale and m_pageTops still describe the old layout, and is returned to afterwards.
void PDFPageView::relayout(bool keepPosition) {
    std::optional<PDFDestination> keep;
    if (keepPosition && !m_sizes.empty() && !m_pageTops.empty()) keep = currentDestination();

    m_maxPageWidth = 0;
    for (const QSizeF& s : m_sizes)
        m_maxPageWidth = std::max(m_maxPageWidth, s.width());
    const double oldScale = m_scale;
    if (m_autoScales && !m_sizes.empty()) m_scale = fitScale();

    m_pageTops.resize(m_sizes.size());
    double y = kPageMargin;
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        // The top is rounded so that a page starts on a whole pixel, but y itself is not, so the
        // rounding errors do not add up down a long document.
        m_pageTops[i] = std::round(y);
        y += m_sizes[i].height() * m_scale + kPageSpacing;
    }
    // After the loop y includes a gap below the last page, which is exchanged for the margin. With
    // a margin of 10, a spacing of 12 and one page 100 high, y ends at 122 and the height is 122 -
    // 12 + 10 = 120.
    m_documentHeight = m_sizes.empty() ? 0 : std::ceil(y - kPageSpacing + kPageMargin);
    // Rounded up, but not past a whole pixel the fitted scale lands on within rounding error: that
    // stray pixel would bring up a horizontal scroll bar for a page that fits.
    m_documentWidth = m_sizes.empty() ? 0 : std::ceil(m_maxPageWidth * m_scale + 2 * kPageMargin - 1e-6);
    // Has to come after the tops and extents, because a changed range can move the scroll value
    // and call scrollContentsBy at once, and before goToDestination, whose new value would
    // otherwise be cut to the old range.
    updateScrollBars();
    if (keep && keep->page >= 0) goToDestination(*keep);
    updateCurrentPage();
    evictCache();
    scheduleRenders();
    viewport()->update();
    if (oldScale != m_scale) Q_EMIT scaleChanged();
    Q_EMIT visibleAreaChanged();
}

void PDFPageView::updateScrollBars() {
    const QSize vp = viewport()->size();
    verticalScrollBar()->setPageStep(vp.height());
    horizontalScrollBar()->setPageStep(vp.width());
    // The range is what does not fit: a document 3000 high in a view of 800 scrolls from 0 to
    // 2200. A document that fits gets the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, int(m_documentHeight) - vp.height()));
    horizontalScrollBar()->setRange(0, std::max(0, int(m_documentWidth) - vp.width()));
}

// The size at scale 1. For a page out of range the result is an invalid QSizeF, which is -1 by -1
// and not zero.
QSizeF PDFPageView::pageDisplaySize(int page) const {
    if (page < 0 || page >= pageCount()) return {};
    return m_sizes[size_t(page)];
}

// Left edge of a page in document coordinates, before scrolling. Each page is centred by itself:
// in a view 1000 wide with a narrower document, a page 600 wide starts at 200.
double PDFPageView::columnLeft(int page) const {
    const double contentWidth = std::max(double(viewport()->width()), m_documentWidth);
    return std::round((contentWidth - m_sizes[size_t(page)].width() * m_scale) / 2);
}

QRectF PDFPageView::pageRectInViewport(int page) const {
    if (page < 0 || page >= pageCount()) return {};
    const QSizeF s = m_sizes[size_t(page)] * m_scale;
    return QRectF(columnLeft(page) - horizontalScrollBar()->value(),
                  pageTop(page) - verticalScrollBar()->value(), s.width(), s.height());
}

// First and last page in view, both inclusive. Without a layout the result is {0, -1}, so callers
// test last < first for an empty range.
std::pair<int, int> PDFPageView::visiblePages() const {
    if (m_pageTops.empty()) return {0, -1};
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // First page whose bottom reaches below the top edge.
    auto it = std::upper_bound(m_pageTops.begin(), m_pageTops.end(), top);
    // upper_bound gives the first page that starts below the top edge, and the one before it
    // starts at or above it. With tops 10, 822 and 1634 and a scroll value of 900 it gives index
    // 2, hence page 1.
    int first = std::max(0, int(it - m_pageTops.begin()) - 1);
    // The view's top may lie in the gap after that page, which is then already scrolled out, so
    // the next one is first.
    if (pageTop(first) + m_sizes[size_t(first)].height() * m_scale < top && first + 1 < pageCount()) ++first;
    int last = first;
    while (last + 1 < pageCount() && pageTop(last + 1) < bottom)
        ++last;
    return {first, last};
}

// The page is chosen by height alone. With nearest, positions beside the column, above the first
// page or in a gap still give a page, as drag selection needs; without it, a point off the paper
// gives -1.
int PDFPageView::pageAt(const QPointF& viewportPos, bool nearest) const {
    if (m_pageTops.empty()) return -1;
    const double y = viewportPos.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(m_pageTops.begin(), m_pageTops.end(), y);
    int page = std::max(0, int(it - m_pageTops.begin()) - 1);
    const QRectF rect = pageRectInViewport(page);
    if (rect.contains(viewportPos)) return page;
    if (!nearest) return -1;
    // In the gap below a page: the nearer of it and the next one.
    if (viewportPos.y() > rect.bottom() && page + 1 < pageCount()) {
        const QRectF next = pageRectInViewport(page + 1);
        // At equal distance the page above wins.
        if (next.top() - viewportPos.y() < viewportPos.y() - rect.bottom()) return page + 1;
    }
    return page;
}

void PDFPageView::updateCurrentPage() {
    const auto [first, last] = visiblePages();
    if (last < first) return;
    int best = first;
    const QScrollBar* bar = verticalScrollBar();
    // At the very bottom the last page is current, since a short last page might never have the
    // largest share of the view. The test for maximum() > 0 leaves out a document that fits whole,
    // where the value is at both ends at once.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) {
        best = last;
    } else if (bar->value() <= bar->minimum()) {
        best = first; // at the very top, the first page
    } else {
        double bestHeight = -1;
        for (int i = first; i <= last; ++i) {
            const QRectF r = pageRectInViewport(i);
            const double h = std::min(r.bottom(), double(viewport()->height())) - std::max(r.top(), 0.0);
            // The half pixel keeps a rounding difference from deciding between pages that show
            // equally much, so the earlier one stays.
            if (h > bestHeight + 0.5) {
                bestHeight = h;
                best = i;
            }
        }
    }
    if (best != m_currentPage) {
        m_currentPage = best;
        Q_EMIT currentPageChanged();
    }
}

// ---- Geometry ----

PDFPageGeometry PDFPageView::pageGeometry(int page) {
    // A page out of range gives a default geometry instead of reading past the list.
    if (page < 0 || page >= int(m_geometry.size())) return {};
    return m_geometry[size_t(page)];
}

// Page point to display point, then scaled, then moved to where the page lies. With the page at
// (30, -400) and scale 2, the display point (100, 50) lands on (230, -300).
QPointF PDFPageView::viewportFromPage(int page, const QPointF& pagePoint) {
    const QRectF rect = pageRectInViewport(page);
    return rect.topLeft() + pageGeometry(page).displayFromPage(pagePoint) * m_scale;
}

// The inverse of viewportFromPage: the page's corner is subtracted and the scale divided out
// before the geometry is applied.
QPointF PDFPageView::pageFromViewport(int page, const QPointF& viewportPoint) {
    const QRectF rect = pageRectInViewport(page);
    return pageGeometry(page).pageFromDisplay((viewportPoint - rect.topLeft()) / m_scale);
}

QRectF PDFPageView::viewportFromPage(int page, const QRectF& pageRect) {
    const QRectF rect = pageRectInViewport(page);
    const QRectF d = pageGeometry(page).displayFromPage(pageRect);
    return QRectF(rect.topLeft() + d.topLeft() * m_scale, d.size() * m_scale);
}

QRectF PDFPageView::pageFromViewport(int page, const QRectF& viewportRect) {
    const QRectF rect = pageRectInViewport(page);
    const QRectF d((viewportRect.topLeft() - rect.topLeft()) / m_scale, viewportRect.size() / m_scale);
    return pageGeometry(page).pageFromDisplay(d);
}

// ---- Position ----

PDFDestination PDFPageView::currentDestination() {
    PDFDestination dest;
    if (pageCount() == 0) return dest;
    dest.page = m_currentPage;
    // The view's top-left corner in the page's space as it is, also where it lies in the gap or on
    // the page above: going back to it shows the same place.
    // Across, the point stays on the page (where the column is narrower than the view, it does not matter).
    const QRectF rect = pageRectInViewport(dest.page);
    const QSizeF size = m_sizes[size_t(dest.page)];
    // How far the view's top lies below the page's top, in units of scale 1: a page top at -300
    // with scale 1.5 gives 200. The value is negative when the page starts below the view's top.
    const QPointF display(std::clamp(-rect.left() / m_scale, 0.0, size.width()), -rect.top() / m_scale);
    dest.point = pageGeometry(dest.page).pageFromDisplay(display);
    dest.hasPoint = true;
    return dest;
}

// Page numbers out of range go to the nearest end of the document.
void PDFPageView::goToPage(int page) {
    if (pageCount() == 0) return;
    page = std::clamp(page, 0, pageCount() - 1);
    // The first page from the very top, margin included.
    verticalScrollBar()->setValue(page == 0 ? 0 : int(pageTop(page)));
    updateCurrentPage();
}

// A page past the end becomes the last one, and a negative page is ignored. Without a point this
// is the same as goToPage.
void PDFPageView::goToDestination(const PDFDestination& destination) {
    if (pageCount() == 0 || destination.page < 0) return;
    const int page = std::min(destination.page, pageCount() - 1);
    if (!destination.hasPoint) {
        goToPage(page);
        return;
    }
    const QSizeF size = m_sizes[size_t(page)];
    // Across, on the page; down, within reach of it: no further than a page's height (and the gaps)
    // above or below it.
    const QPointF display = clampInto(pageGeometry(page).displayFromPage(destination.point),
                                      QRectF(QPointF(0, -size.height() - 2 * kPageSpacing / m_scale),
                                             QSizeF(size.width(), 3 * size.height())));
    verticalScrollBar()->setValue(int(std::lround(pageTop(page) + display.y() * m_scale)));
    if (m_documentWidth > viewport()->width())
        horizontalScrollBar()->setValue(int(std::lround(columnLeft(page) + display.x() * m_scale)));
    // A scroll bar whose value did not change triggers no scrollContentsBy, yet after a relayout
    // other pages may lie under the same value, so the current page is determined here as well.
    updateCurrentPage();
}

// Centres the rectangle if it fits into the view and otherwise aligns its top or left edge, each
// direction by itself. A rectangle from 2000 to 2020 in a view 800 high scrolls to 2010 - 400 =
// 1610.
void PDFPageView::goToRect(int page, const QRectF& pageRect) {
    if (pageCount() == 0 || page < 0 || page >= pageCount()) return;
    const QRectF d = pageGeometry(page).displayFromPage(pageRect);
    const QRectF content(columnLeft(page) + d.x() * m_scale, pageTop(page) + d.y() * m_scale,
                         d.width() * m_scale, d.height() * m_scale);
    const QSize vp = viewport()->size();
    const double y =
        content.height() <= vp.height() ? content.center().y() - vp.height() / 2.0 : content.top();
    verticalScrollBar()->setValue(int(std::lround(y)));
    if (m_documentWidth > vp.width()) {
        const double x =
            content.width() <= vp.width() ? content.center().x() - vp.width() / 2.0 : content.left();
        horizontalScrollBar()->setValue(int(std::lround(x)));
    }
    updateCurrentPage();
}

// ---- Rendering ----

QSize PDFPageView::wantedPixelSize(int page, double* baseScale) const {
    const double dpr = viewport()->devicePixelRatioF();
    double s = m_scale * dpr;
    const QSizeF size = m_sizes[size_t(page)];
    const double pixels = size.width() * size.height() * s * s;
    // The number of pixels grows with the square of the scale, hence the root: a page with four
    // times the allowed pixels is rendered at half the scale.
    if (pixels > double(kMaxBasePixels)) s *= std::sqrt(double(kMaxBasePixels) / pixels);
    if (baseScale) *baseScale = s;
    // At least one pixel each way, so a tiny page still asks for an image that is not empty.
    return QSize(std::max(1, int(std::lround(size.width() * s))),
                 std::max(1, int(std::lround(size.height() * s))));
}

QRect PDFPageView::wantedDetail(int page, QSize* full) const {
    const double dpr = viewport()->devicePixelRatioF();
    const double fullScale = m_scale * dpr;
    double baseScale = 0;
    wantedPixelSize(page, &baseScale);
    // The whole-page image already has full resolution, so no detail is needed. *full is not
    // written in this case; callers must look at the returned rectangle before they use it.
    if (baseScale >= fullScale - 1e-9) return {};
    const QSizeF size = m_sizes[size_t(page)];
    *full = QSize(int(std::lround(size.width() * fullScale)), int(std::lround(size.height() * fullScale)));
    const QRectF rect = pageRectInViewport(page);
    const QRectF visible = rect.intersected(QRectF(viewport()->rect()));
    // From logical to device pixels, rounded outwards so that partly covered pixels are included.
    // That can reach one pixel past the page, which the intersection takes off again.
    return QRectF((visible.topLeft() - rect.topLeft()) * dpr, visible.size() * dpr)
        .toAlignedRect()
        .intersected(QRect(QPoint(0, 0), *full));
}

// The detail must belong to exactly this zoom, as its clip is measured in the pixels of the full
// size and means another place at any other size. It may cover more than is asked for.
bool PDFPageView::hasDetail(int page, const QSize& full, const QRect& clip) const {
    auto it = m_cache.find(page);
    return it != m_cache.end() && it->second.detail.pixelSize == full &&
           it->second.detail.themeGeneration == m_themeGeneration && it->second.detail.clip.contains(clip);
}

void PDFPageView::scheduleRenders() {
    if (!m_renderer || pageCount() == 0) return;
    QList<PDFRenderJob> jobs;
    // Asks for a whole-page image unless the cached one already has the wanted size and theme.
    auto wantBase = [&](int page) {
        const QSize px = wantedPixelSize(page, nullptr);
        auto it = m_cache.find(page);
        if (it != m_cache.end() && it->second.base.pixelSize == px &&
            it->second.base.themeGeneration == m_themeGeneration)
            return;
        jobs.append(PDFRenderJob{page, px, QRect(), m_matrix, m_themeGeneration});
    };
    const auto [first, last] = visiblePages();
    if (last < first) return;
    // The current page first, then the other visible ones, then their details, then the neighbours.
    wantBase(m_currentPage >= first && m_currentPage <= last ? m_currentPage : first);
    for (int i = first; i <= last; ++i) {
        if (i != m_currentPage) wantBase(i);
    }
    for (int i = first; i <= last; ++i) {
        QSize full;
        const QRect visibleClip = wantedDetail(i, &full);
        if (visibleClip.isEmpty() || hasDetail(i, full, visibleClip)) continue;
        // A margin around the visible part, on a coarse grid so small scrolls reuse the tile.
        constexpr int grid = 64;
        // A quarter of the visible size is added on each side. For a visible part starting at 1000
        // and 800 wide, the left edge moves to 800 and then down to the multiple of 64 below it,
        // 768. Only the left and top edges are put on the grid.
        QRect clip = visibleClip.adjusted(-visibleClip.width() / 4, -visibleClip.height() / 4,
                                          visibleClip.width() / 4, visibleClip.height() / 4);
        clip.setLeft(std::max(0, clip.left()) / grid * grid);
        clip.setTop(std::max(0, clip.top()) / grid * grid);
        clip = clip.intersected(QRect(QPoint(0, 0), full));
        jobs.append(PDFRenderJob{i, full, clip, m_matrix, m_themeGeneration});
    }
    // Works outwards from the visible pages: with pages 4 and 5 in view it asks for 3 and 6, then
    // 2 and 7, within the document. Neighbours get whole-page images only, no details.
    for (int k = 1; k <= kPrefetchPages; ++k) {
        if (first - k >= 0) wantBase(first - k);
        if (last + k < pageCount()) wantBase(last + k);
    }
    // This runs on every scroll step, so an unchanged list is not sent again. m_postedJobs holds
    // what is still outstanding, as onImageRendered takes finished jobs out. An empty list is
    // still sent when jobs were outstanding, to withdraw them.
    if (jobs == m_postedJobs) return;
    m_postedJobs = jobs;
    m_renderer->setJobs(jobs);
}

// Looks at the visible pages only; pages rendered ahead do not count. A view without pages is
// complete.
bool PDFPageView::isRenderComplete() const {
    if (pageCount() == 0) return true;
    const auto [first, last] = visiblePages();
    for (int i = first; i <= last; ++i) {
        auto it = m_cache.find(i);
        if (it == m_cache.end()) return false;
        if (it->second.base.pixelSize != wantedPixelSize(i, nullptr) ||
            it->second.base.themeGeneration != m_themeGeneration)
            return false;
        QSize full;
        const QRect detail = wantedDetail(i, &full);
        if (!detail.isEmpty() && !hasDetail(i, full, detail)) return false;
    }
    return true;
}

// Refuses results of an earlier theme. A result of an earlier zoom is accepted, because it can be
// drawn stretched until the right one arrives; evictCache below decides whether it stays.
void PDFPageView::onImageRendered(const PDFRenderJob& job, const QImage& rendered) {
    if (job.page < 0 || job.page >= pageCount() || job.themeGeneration != m_themeGeneration) return;
    QImage image = rendered;
    // With the ratio set, drawing at a point puts one image pixel on one device pixel. It is set
    // on a copy, as the delivered image is const.
    image.setDevicePixelRatio(viewport()->devicePixelRatioF());
    CachedPage& cached = m_cache[job.page];
    CachedImage entry{image, job.pixelSize, job.clip, job.themeGeneration};
    if (job.clip.isNull())
        cached.base = entry;
    else
        cached.detail = entry;
    cached.lastUse = ++m_useCounter;
    // A finished job must leave the list. If its image is evicted later and wanted again, the new
    // list would otherwise equal the posted one and the page would not be rendered.
    m_postedJobs.removeOne(job);
    evictCache();
    const QRectF rect = pageRectInViewport(job.page);
    if (rect.intersects(QRectF(viewport()->rect())))
        viewport()->update(rect.toAlignedRect().adjusted(-2, -2, 2, 2));
    Q_EMIT pageRendered(job.page);
}

void PDFPageView::evictCache() {
    // Only what is near the view is kept: the visible pages, those rendered ahead and a few beyond. Images
    // made for another zoom go too, except a visible page's whole-page image until its new one arrives:
    // at a high zoom they are large, and none of them would be drawn again.
    const auto [first, last] = visiblePages();
    const int keep = kPrefetchPages + kKeptPages;
    qint64 dropped = 0;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const int page = it->first;
        CachedPage& cached = it->second;
        // An empty visible range drops everything, so a view without pages holds no images.
        if (last < first || page < first - keep || page > last + keep) {
            dropped += cached.bytes();
            it = m_cache.erase(it);
            continue;
        }
        const bool visible = page >= first && page <= last;
        QSize full;
        // The order matters: full is only set when wantedDetail returns a rectangle, and the size
        // is compared only then.
        if (!cached.detail.image.isNull() &&
            (wantedDetail(page, &full).isEmpty() || cached.detail.pixelSize != full)) {
            dropped += cached.detail.image.sizeInBytes();
            cached.detail = {};
        }
        if (!visible && !cached.base.image.isNull() &&
            cached.base.pixelSize != wantedPixelSize(page, nullptr)) {
            dropped += cached.base.image.sizeInBytes();
            cached.base = {};
        }
        if (cached.base.image.isNull() && cached.detail.image.isNull())
            it = m_cache.erase(it);
        else
            ++it;
    }
    // The release is requested only when one pass dropped a large amount, not for each image that
    // goes.
    if (dropped >= kReleasedBytes) releaseFreedMemorySoon();
}

qint64 PDFPageView::cachedBytes() const {
    qint64 bytes = 0;
    for (const auto& [page, cached] : m_cache)
        bytes += cached.bytes();
    return bytes;
}

// Renders on the calling thread, which waits for the result. The view's colour matrix is replaced
// by a default one, and the cache is neither read nor filled.
QImage PDFPageView::renderUnfiltered(int page, const QSize& pixelSize, const QRect& clip) {
    if (!m_document) return {};
    return PDFPageRenderer::renderPage(*m_document, PDFRenderJob{page, pixelSize, clip, PDFColorMatrix(), 0});
}

// ---- Painting ----

void PDFPageView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), m_matrix.map(m_background));
    const auto [first, last] = visiblePages();
    for (int i = first; i <= last; ++i)
        paintPage(p, i, pageRectInViewport(i));
}

void PDFPageView::paintPage(QPainter& p, int page, const QRectF& rect) {
    // Shadow: rings around the page, darker towards it, in solid colours mixed with the background
    // beforehand (solid fills are cheap; blended thin strips are not).
    const QColor ground = m_matrix.map(m_background);
    const QColor ink = m_matrix.map(QColor(Qt::black));
    const QRect paper = rect.toAlignedRect();
    // From the outermost ring to the innermost, each painting over part of the one before. For a
    // shadow width of 4, the share of ink rises from 0.07 at k = 4 to 0.28 at k = 1.
    for (int k = kShadowWidth; k >= 1; --k) {
        const double a = 0.07 * (kShadowWidth + 1 - k);
        const QColor c = QColor::fromRgbF(float(ground.redF() * (1 - a) + ink.redF() * a),
                                          float(ground.greenF() * (1 - a) + ink.greenF() * a),
                                          float(ground.blueF() * (1 - a) + ink.blueF() * a));
        // Moved down by one pixel, so the shadow is heavier below the page than above it; at k = 1
        // no strip is left at the top.
        const QRect r = paper.adjusted(-k, -k + 1, k, k + 1);
        p.fillRect(QRect(r.left(), r.top(), r.width(), paper.top() - r.top()), c);
        p.fillRect(QRect(r.left(), paper.bottom() + 1, r.width(), r.bottom() - paper.bottom()), c);
        p.fillRect(QRect(r.left(), r.top(), paper.left() - r.left(), r.height()), c);
        p.fillRect(QRect(paper.right() + 1, r.top(), r.right() - paper.right(), r.height()), c);
    }
    auto it = m_cache.find(page);
    bool drawn = false;
    // Neither size nor theme is tested here: an outdated image is shown until its replacement
    // arrives, so the page does not flash blank.
    if (it != m_cache.end() && !it->second.base.image.isNull()) {
        CachedPage& cached = it->second;
        cached.lastUse = ++m_useCounter;
        const QImage& base = cached.base.image;
        const QSize exact(int(std::lround(rect.width() * base.devicePixelRatio())),
                          int(std::lround(rect.height() * base.devicePixelRatio())));
        // An image of the exact size is drawn pixel for pixel without resampling. Otherwise it is
        // stretched over the page, as after a zoom or when the pixel limit made it smaller.
        if (base.size() == exact)
            p.drawImage(rect.topLeft(), base);
        else
            p.drawImage(rect, base, QRectF(base.rect()));
        drawn = true;
        const CachedImage& detail = cached.detail;
        const double dpr = viewport()->devicePixelRatioF();
        const QSize full(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr)));
        // Unlike the whole-page image, a detail must match the present zoom and theme, since it
        // would otherwise show as a patch that does not fit its surroundings.
        if (!detail.image.isNull() && detail.pixelSize == full &&
            detail.themeGeneration == m_themeGeneration) {
            // The clip is in device pixels and the painter works in logical ones: a clip starting
            // at 768 with a ratio of 2 is drawn 384 to the right of the page's edge.
            const QRectF target(rect.topLeft() + QPointF(detail.clip.topLeft()) / dpr,
                                QSizeF(detail.clip.size()) / dpr);
            p.drawImage(target, detail.image, QRectF(detail.image.rect()));
        }
    }
    // Until the first image is there the page shows as blank paper in the theme's white.
    if (!drawn) p.fillRect(rect, m_matrix.map(QColor(Qt::white)));

    // Overlays: highlight marks, search matches, the selection.
    bool anyOverlay = !m_selection.isEmpty() || !m_matches.isEmpty();
    for (const auto& [id, a] : m_annotations)
        anyOverlay = anyOverlay || a.page == page;
    if (!anyOverlay) return;
    const PDFPageGeometry geometry = pageGeometry(page);
    p.save();
    p.setClipRect(rect);
    for (const auto& [id, a] : m_annotations) {
        if (a.page != page) continue;
        const QRectF d = geometry.displayFromPage(a.rect);
        p.fillRect(QRectF(rect.topLeft() + d.topLeft() * m_scale, d.size() * m_scale), m_matrix.map(a.color));
    }
    QColor matchColor(255, 204, 0);
    matchColor.setAlphaF(float(kSearchMatchAlpha));
    // Not const, because paintRanges passes the ranges to resolveBounds, which works on them in
    // place.
    for (PDFTextSelection& match : m_matches)
        paintRanges(p, page, match.ranges, matchColor);
    QColor selectionColor = palette().color(QPalette::Highlight);
    selectionColor.setAlphaF(0.35f);
    paintRanges(p, page, m_selection.ranges, selectionColor);
    p.restore();
}

void PDFPageView::paintRanges(QPainter& p, int page, QList<PDFTextRange>& ranges, const QColor& color) {
    const QRectF rect = pageRectInViewport(page);
    const QColor mapped = m_matrix.map(color);
    for (PDFTextRange& range : ranges) {
        // Ranges of other pages are skipped before their bounds are resolved, so a long list of
        // matches costs that work only for pages being painted.
        if (range.page != page) continue;
        m_selector.resolveBounds(range);
        const PDFPageGeometry geometry = pageGeometry(page);
        // Whole lines in one shape, so pieces that overlap are not tinted twice.
        QPainterPath shape;
        // With the default odd-even rule, an area covered by two rectangles would be left
        // unpainted.
        shape.setFillRule(Qt::WindingFill);
        for (const QRectF& d : PDFTextSelector::displayLines(range.bounds, geometry)) {
            shape.addRect(QRectF(rect.topLeft() + d.topLeft() * m_scale, d.size() * m_scale));
        }
        p.fillPath(shape, mapped);
    }
}

// ---- Theme and overlays ----

void PDFPageView::setColorMatrix(const PDFColorMatrix& matrix) {
    if (matrix == m_matrix) return;
    m_matrix = matrix;
    // Makes the cached images outdated without dropping them: scheduleRenders finds their
    // generation too old and asks for new ones, while the old ones stay on screen.
    ++m_themeGeneration;
    scheduleRenders();
    viewport()->update();
}

// The colour is stored as given and passes through the colour matrix when painted. The page images
// do not contain it, so nothing is rendered again.
void PDFPageView::setPageBackground(const QColor& color) {
    m_background = color;
    viewport()->update();
}

// Returns 0 and adds nothing when the page is out of range. setDocument clears the annotations but
// not the id counter, so an id kept from an earlier document does not refer to a new mark.
int PDFPageView::addAnnotation(int page, const QRectF& pageRect, const QColor& color) {
    if (page < 0 || page >= pageCount()) return 0;
    const int id = m_nextAnnotation++;
    m_annotations[id] = Annotation{page, pageRect.normalized(), color};
    viewport()->update();
    return id;
}

void PDFPageView::removeAnnotation(int id) {
    if (m_annotations.erase(id)) viewport()->update();
}

QList<int> PDFPageView::annotationsOnPage(int page) const {
    QList<int> ids;
    for (const auto& [id, a] : m_annotations) {
        if (a.page == page) ids.append(id);
    }
    return ids;
}

std::optional<QColor> PDFPageView::annotationColor(int id) const {
    const auto it = m_annotations.find(id);
    if (it == m_annotations.end()) return std::nullopt;
    return it->second.color;
}

void PDFPageView::setHighlightedSelections(const QList<PDFTextSelection>& matches) {
    m_matches = matches;
    viewport()->update();
}

// ---- Text ----

QString PDFPageView::pageText(int page) {
    return m_selector.pageText(page).text.text;
}

// Both points are in the space that qtPdfFromDisplay produces, not in the page space that
// viewportFromPage takes.
PDFTextSelection PDFPageView::selectText(int fromPage, const QPointF& from, int toPage, const QPointF& to) {
    return m_selector.selectText(fromPage, from, toPage, to);
}

PDFTextRange PDFPageView::textRange(int page, int start, int length) {
    return m_selector.textRange(page, start, length);
}

QList<PDFSelectionLine> PDFPageView::selectionLines() {
    QList<PDFSelectionLine> lines;
    for (PDFTextRange& range : m_selection.ranges) {
        m_selector.resolveBounds(range);
        const PDFPageGeometry geometry = pageGeometry(range.page);
        // The pieces are joined into lines in display space, where lines run across the screen
        // also on a rotated page, and each line is then converted back to page space.
        for (const QRectF& line : PDFTextSelector::displayLines(range.bounds, geometry))
            lines.append(PDFSelectionLine{range.page, geometry.pageFromDisplay(line)});
    }
    return lines;
}

// The view scrolls when asked to, even if the selection is the same as before; the signal is sent
// only when the ranges or the text differ, and after scrolling.
void PDFPageView::setSelection(const PDFTextSelection& selection, bool scrollToIt) {
    const bool changed = !(selection == m_selection) || selection.text() != m_selection.text();
    m_selection = selection;
    viewport()->update();
    if (scrollToIt && !m_selection.isEmpty()) {
        PDFTextRange& first = m_selection.ranges.first();
        m_selector.resolveBounds(first);
        if (!first.bounds.isEmpty()) {
            // All pieces of the first range together, so a match broken over two lines is brought
            // into view as a whole where it fits. Later ranges do not influence the position.
            QRectF all = first.bounds.first();
            for (const QRectF& b : first.bounds)
                all = all.united(b);
            goToRect(first.page, pageGeometry(first.page).pageFromQtPdf(all));
        } else {
            // Without any bounds there is no place to aim at, so the page itself has to do.
            goToPage(first.page);
        }
    }
    if (changed) Q_EMIT selectionChanged();
}

void PDFPageView::clearSelection() {
    if (m_selection.isEmpty()) return;
    m_selection = {};
    viewport()->update();
    Q_EMIT selectionChanged();
}

void PDFPageView::copySelection() const {
    // An empty selection leaves what is on the clipboard untouched.
    if (m_selection.isEmpty()) return;
    QApplication::clipboard()->setText(m_selection.text());
}

// ---- Links ----

QList<PDFPageLink> PDFPageView::pageLinks(int page) {
    if (page < 0 || page >= pageCount()) return {};
    // The links of a page are read once and then kept, also when the list is empty. setDocument
    // and setPageLayout clear them, since the areas depend on the page's size.
    auto it = m_links.constFind(page);
    if (it != m_links.constEnd()) return *it;
    QList<PDFPageLink> links;
    Poppler::Document* pd = popplerDocument();
    std::unique_ptr<Poppler::Page> pp(pd ? pd->page(page) : nullptr);
    if (pp) {
        const QSizeF size = pageGeometry(page).displaySize();
        for (const std::unique_ptr<Poppler::Link>& link : pp->links()) {
            PDFPageLink out;
            // Poppler gives the area as fractions of the page: 0.25 across a page 600 wide is 150
            // in display units. Normalising turns a negative width or height into a positive one.
            const QRectF n = link->linkArea().normalized();
            out.area = QRectF(n.x() * size.width(), n.y() * size.height(), n.width() * size.width(),
                              n.height() * size.height());
            if (link->linkType() == Poppler::Link::Browse) {
                out.kind = PDFPageLink::Uri;
                // In strict mode a malformed address gives an invalid QUrl and is not silently
                // corrected.
                out.url = QUrl(static_cast<const Poppler::LinkBrowse*>(link.get())->url(), QUrl::StrictMode);
            } else if (link->linkType() == Poppler::Link::Goto) {
                const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
                const Poppler::LinkDestination dest = go->destination();
                // Poppler counts pages from 1, the view from 0.
                const int target = dest.pageNumber() - 1;
                if (!go->isExternal() && target >= 0 && target < pageCount()) {
                    out.kind = PDFPageLink::GoTo;
                    out.destination.page = target;
                    if (dest.isChangeTop() || dest.isChangeLeft()) {
                        const PDFPageGeometry g = pageGeometry(target);
                        // A direction the link leaves open counts as 0, the page's left or top
                        // edge. If both are open, no point is set and the link leads to the page
                        // as a whole.
                        const QPointF d = g.displayFromUnrotatedFraction(
                            dest.isChangeLeft() ? dest.left() : 0, dest.isChangeTop() ? dest.top() : 0);
                        out.destination.point = g.pageFromDisplay(d);
                        out.destination.hasPoint = true;
                    }
                }
            }
            links.append(out);
        }
    }
    m_links.insert(page, links);
    return links;
}

std::optional<PDFPageLink> PDFPageView::linkAt(const QPointF& viewportPos) {
    const int page = pageAt(viewportPos, false);
    if (page < 0) return std::nullopt;
    // Link areas are kept at scale 1, so they stay valid at any zoom and the position is converted
    // to them. Where areas overlap, the first link in the page's list wins.
    const QPointF d = (viewportPos - pageRectInViewport(page).topLeft()) / m_scale;
    const QList<PDFPageLink> links = pageLinks(page);
    for (const PDFPageLink& link : links) {
        if (link.area.contains(d)) return link;
    }
    return std::nullopt;
}

void PDFPageView::activateLink(const PDFPageLink& link) {
    switch (link.kind) {
    case PDFPageLink::GoTo:
        goToDestination(link.destination);
        break;
    case PDFPageLink::Uri:
        // The view does not open the address itself; that is left to whoever is connected to the
        // signal.
        Q_EMIT linkActivated(link.url);
        break;
    case PDFPageLink::Other:
        break;
    }
}

// ---- Mouse and keys ----

void PDFPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position();
    // The link is only remembered here and followed on release, since the press may turn out to be
    // the start of a selection.
    m_pressLink = linkAt(event->position());
    m_anchorPage = pageAt(event->position(), true);
    if (m_anchorPage >= 0) {
        const QRectF rect = pageRectInViewport(m_anchorPage);
        const QPointF d = clampInto((event->position() - rect.topLeft()) / m_scale,
                                    QRectF(QPointF(0, 0), m_sizes[size_t(m_anchorPage)]));
        // Kept in page coordinates and not in viewport ones, so the anchor stays on the same text
        // while the view scrolls during the drag.
        m_anchorPoint = pageGeometry(m_anchorPage).qtPdfFromDisplay(d);
    }
    clearSelection();
}

void PDFPageView::updateDragSelection(const QPointF& viewportPos) {
    const int page = pageAt(viewportPos, true);
    if (page < 0 || m_anchorPage < 0) return;
    const QRectF rect = pageRectInViewport(page);
    const QPointF d =
        clampInto((viewportPos - rect.topLeft()) / m_scale, QRectF(QPointF(0, 0), m_sizes[size_t(page)]));
    const PDFTextSelection s =
        selectText(m_anchorPage, m_anchorPoint, page, pageGeometry(page).qtPdfFromDisplay(d));
    // Many small moves select the same text; they cause neither a repaint nor a signal.
    if (s == m_selection) return;
    m_selection = s;
    viewport()->update();
    Q_EMIT selectionChanged();
}

void PDFPageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // The button state is tested as well, so that a move without the button held is treated as
    // hovering even if m_pressed is still set.
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // Once the pointer has moved far enough to be a drag, releasing it must not follow the
            // link it started on.
            m_pressLink.reset();
        }
        if (m_dragging) {
            m_lastDragPos = pos;
            updateDragSelection(pos);
            const bool outside = pos.y() < 0 || pos.y() > viewport()->height();
            // A pointer held still outside the view sends no move events, so a timer keeps
            // scrolling from the last position.
            if (outside && !m_autoScroll.isActive()) m_autoScroll.start();
            if (!outside) m_autoScroll.stop();
        }
        return;
    }
    if (linkAt(pos))
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (pageAt(pos, false) >= 0)
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
}

void PDFPageView::autoScrollStep() {
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    const double y = m_lastDragPos.y();
    // The distance past the edge sets the speed, up to 60 pixels per step: 25 pixels below the
    // view scrolls by 25, and 200 pixels above it by -60.
    const int delta = y < 0 ? int(y) : int(y - viewport()->height());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + std::clamp(delta, -60, 60));
    // The pages moved under a pointer that did not, so the selection's end has to be found again.
    updateDragSelection(m_lastDragPos);
}

void PDFPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_autoScroll.stop();
    // Read before the two flags are reset, as it depends on both.
    const bool click = m_pressed && !m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (click && m_pressLink) {
        const std::optional<PDFPageLink> here = linkAt(event->position());
        // The link is followed only if press and release fall on the same area; moving off it
        // before letting go cancels the click.
        if (here && here->area == m_pressLink->area) activateLink(*m_pressLink);
    }
    m_pressLink.reset();
}

// Selects the word under the pointer, or clears the selection if there is none. No press is
// recorded here, so the release that follows does not count as a click on a link.
void PDFPageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int page = pageAt(event->position(), false);
    if (page < 0) return;
    const QPointF d = (event->position() - pageRectInViewport(page).topLeft()) / m_scale;
    const QPointF q = pageGeometry(page).qtPdfFromDisplay(d);
    PDFTextSelection s;
    const PDFTextRange r = m_selector.wordAt(page, q);
    if (r.length > 0) s.ranges.append(r);
    setSelection(s);
}

// The menu is a child of the view, but the caller is expected to delete it after use, as
// contextMenuEvent does; otherwise menus would pile up until the view goes.
QMenu* PDFPageView::createStandardContextMenu(const QPoint&) {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(tr("Copy"), this, &PDFPageView::copySelection);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!m_selection.isEmpty());
    menu->addSeparator();
    menu->addAction(tr("Zoom In"), this, &PDFPageView::zoomIn);
    menu->addAction(tr("Zoom Out"), this, &PDFPageView::zoomOut);
    menu->addAction(tr("Fit Width"), this, [this] { setAutoScales(true); });
    return menu;
}

void PDFPageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (!menu) return;
    prepareContextMenu(menu);
    // exec returns only after the menu is closed, so it can be deleted right after. A menu left
    // without entries is not shown.
    if (!menu->isEmpty()) menu->exec(event->globalPos());
    delete menu;
}

void PDFPageView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Space:
        // One view height down, or up with Shift; the scroll bar stops at its ends by itself.
        bar->setValue(bar->value() + (event->modifiers() & Qt::ShiftModifier ? -1 : 1) * bar->pageStep());
        return;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void PDFPageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // An ordinary wheel notch is 120, so a delta of 240 is two steps and multiplies the scale
        // by kZoomStep squared. Negative steps divide it.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) setScaleFactor(m_scale * std::pow(kZoomStep, steps));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PDFPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Lays out again even without auto-fit, because the centring and the scroll ranges depend on
    // the view's size.
    relayout(true);
}

// The distances are not used, since the whole viewport is repainted. The current page is found
// first because scheduleRenders puts it at the head of the list, and eviction comes before
// scheduling so that the list is built from what is really left in the cache.
void PDFPageView::scrollContentsBy(int, int) {
    updateCurrentPage();
    evictCache();
    scheduleRenders();
    viewport()->update();
    Q_EMIT visibleAreaChanged();
}
