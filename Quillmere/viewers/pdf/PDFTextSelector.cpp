#include "viewers/pdf/PDFTextSelector.h"

#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QList<QRectF> boundsOf(const QPdfSelection& selection) {
    QList<QRectF> out;
    for (const QPolygonF& polygon : selection.bounds())
        out.append(polygon.boundingRect());
    return out;
}

double distanceTo(const QRectF& r, const QPointF& p) {
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

QString PDFTextSelection::text() const {
    QStringList parts;
    for (const PDFTextRange& r : ranges)
        parts.append(r.text);
    return parts.join(QLatin1Char('\n'));
}

void PDFTextSelector::setDocument(QPdfDocument* document, GeometryOf geometry) {
    m_document = document;
    m_geometry = std::move(geometry);
    m_text.clear();
}

bool PDFTextSelector::hasPage(int page) const {
    return m_document && page >= 0 && page < m_document->pageCount();
}

QList<PDFTextSelector::Line> PDFTextSelector::lines(const QList<QRectF>& pieces,
                                                    const PDFPageGeometry& geometry) {
    // Consecutive pieces that share at least half their height are one line.
    QList<Line> out;
    for (const QRectF& piece : pieces) {
        const QRectF b = geometry.displayFromQtPdf(piece);
        if (!out.isEmpty()) {
            Line& line = out.last();
            const double overlap =
                std::min(line.bounds.bottom(), b.bottom()) - std::max(line.bounds.top(), b.top());
            if (overlap >= 0.5 * std::min(line.bounds.height(), b.height())) {
                line.bounds = line.bounds.united(b);
                line.pieces.append(b);
                continue;
            }
        }
        out.append(Line{b, {b}});
    }
    return out;
}

QList<QRectF> PDFTextSelector::displayLines(const QList<QRectF>& pieces, const PDFPageGeometry& geometry) {
    QList<QRectF> out;
    for (const Line& line : lines(pieces, geometry))
        out.append(line.bounds);
    return out;
}

const PDFTextSelector::PageText& PDFTextSelector::pageText(int page) {
    PageText& t = m_text[page];
    if (!t.loaded && hasPage(page)) {
        const QPdfSelection all = m_document->getAllText(page);
        if (all.isValid()) {
            t.raw = all.text();
            t.text = PDFPageText::normalize(t.raw);
            t.charCount = all.endIndex();
            t.rects = boundsOf(all);
        }
        t.loaded = true;
    }
    return t;
}

std::optional<PDFTextSelector::Line> PDFTextSelector::lineAt(int page, const QPointF& displayPoint) {
    const QList<Line> lines = PDFTextSelector::lines(pageText(page).rects, m_geometry(page));
    if (lines.isEmpty()) return std::nullopt;
    // A line's box can reach well into the lines around it (some fonts give every glyph the whole cell),
    // so the line is the one whose middle half, where its letters are, is nearest the point's height.
    // Lines as near within a point (side by side, in columns) are told apart by the distance across.
    auto down = [&](const Line& line) {
        const double quarter = line.bounds.height() / 4;
        return std::max({line.bounds.top() + quarter - displayPoint.y(), 0.0,
                         displayPoint.y() - (line.bounds.bottom() - quarter)});
    };
    auto across = [&](const Line& line) {
        return std::max({line.bounds.left() - displayPoint.x(), 0.0, displayPoint.x() - line.bounds.right()});
    };
    double nearest = down(lines.first());
    for (const Line& line : lines)
        nearest = std::min(nearest, down(line));
    const Line* best = nullptr;
    for (const Line& line : lines) {
        if (down(line) > nearest + 1) continue;
        if (!best || across(line) < across(*best) ||
            (across(line) == across(*best) && down(line) < down(*best)))
            best = &line;
    }
    return *best;
}

QPointF PDFTextSelector::snapToText(int page, const QPointF& qtPoint) {
    // Onto the nearest piece of the pointer's line as the page is shown (a rotated page's lines run
    // across), at the piece's middle height so that the engine finds a glyph of that line there.
    const PDFPageGeometry geometry = m_geometry(page);
    const QPointF point = geometry.displayFromQtPdf(qtPoint);
    const std::optional<Line> line = lineAt(page, point);
    if (!line) return qtPoint;
    QRectF nearest = line->pieces.first();
    for (const QRectF& piece : line->pieces) {
        if (distanceTo(piece, point) < distanceTo(nearest, point)) nearest = piece;
    }
    auto clamp = [](double v, double low, double high) {
        return high - low > 1 ? std::clamp(v, low + 0.5, high - 0.5) : (low + high) / 2;
    };
    // Text that runs down the page as shown (a line taller than wide) keeps the pointer's height in it.
    const bool runsAcross = line->bounds.width() >= line->bounds.height();
    return geometry.qtPdfFromDisplay(
        QPointF(clamp(point.x(), nearest.left(), nearest.right()),
                runsAcross ? nearest.center().y() : clamp(point.y(), nearest.top(), nearest.bottom())));
}

int PDFTextSelector::charIndexFrom(int page, const QPointF& qtPoint) {
    const PageText& t = pageText(page);
    if (t.charCount == 0 || t.rects.isEmpty()) return 0;
    const QRectF last = t.rects.last();
    const QPointF lastPoint(last.right() - 0.5, last.center().y());
    const QPdfSelection s = m_document->getSelection(page, snapToText(page, qtPoint), lastPoint);
    if (s.isValid() && s.endIndex() > s.startIndex()) return std::clamp(s.startIndex(), 0, t.charCount);
    return std::max(0, t.charCount - 1);
}

int PDFTextSelector::charIndexTo(int page, const QPointF& qtPoint) {
    const PageText& t = pageText(page);
    if (t.charCount == 0 || t.rects.isEmpty()) return 0;
    const QRectF first = t.rects.first();
    const QPointF firstPoint(first.left() + 0.5, first.center().y());
    const QPointF to = snapToText(page, qtPoint);
    const QPdfSelection s = m_document->getSelection(page, firstPoint, to);
    if (s.isValid() && s.endIndex() > s.startIndex()) {
        const int end = m_geometry(page).rotation() == 0
                            ? s.endIndex()
                            : lastGlyphEnd(page, s.startIndex(), s.endIndex(), qtPoint);
        return std::clamp(end, 0, t.charCount);
    }
    return 0;
}

int PDFTextSelector::lastGlyphEnd(int page, int start, int end, const QPointF& qtPoint) {
    // The engine decides whether the glyph under the end point counts by its unrotated x; on a rotated
    // page that is across the line. Here a glyph of the pointer's line counts when the pointer is past
    // the middle of its advance as the page is shown: from its left edge to the next glyph's, which is
    // wider than the ink of a small glyph such as a period.
    const PDFPageGeometry geometry = m_geometry(page);
    const QPointF point = geometry.displayFromQtPdf(qtPoint);
    const std::optional<Line> line = lineAt(page, point);
    if (!line) return end;
    auto glyph = [&](int index) -> std::optional<QRectF> {
        if (index < 0 || index >= pageText(page).charCount) return std::nullopt;
        const QList<QRectF> boxes = boundsOf(m_document->getSelectionAtIndex(page, index, 1));
        if (boxes.isEmpty()) return std::nullopt;
        QRectF box = boxes.first();
        for (const QRectF& b : boxes)
            box = box.united(b);
        const QRectF shown = geometry.displayFromQtPdf(box);
        const double middle = shown.center().y();
        if (middle < line->bounds.top() || middle > line->bounds.bottom()) return std::nullopt;
        return shown;
    };
    auto middleOfAdvance = [&](int index, const QRectF& box) {
        const std::optional<QRectF> following = glyph(index + 1);
        const double right = following && following->left() > box.left() ? following->left() : box.right();
        return (box.left() + right) / 2;
    };
    if (const std::optional<QRectF> last = glyph(end - 1);
        end - 1 > start && last && point.x() < middleOfAdvance(end - 1, *last))
        return end - 1;
    if (const std::optional<QRectF> next = glyph(end); next && point.x() >= middleOfAdvance(end, *next))
        return end + 1;
    return end;
}

PDFTextRange PDFTextSelector::rangeFrom(const QPdfSelection& selection, int page) {
    PDFTextRange r;
    r.page = page;
    r.start = selection.startIndex();
    r.length = selection.endIndex() - selection.startIndex();
    r.text = normalizePDFText(selection.text());
    r.bounds = boundsOf(selection);
    r.boundsKnown = true;
    return r;
}

PDFTextRange PDFTextSelector::textRange(int page, int start, int length) {
    if (!hasPage(page) || start < 0 || length <= 0) return {};
    const QPdfSelection s = m_document->getSelectionAtIndex(page, start, length);
    if (!s.isValid()) return {};
    return rangeFrom(s, page);
}

void PDFTextSelector::resolveBounds(PDFTextRange& range) {
    if (range.boundsKnown) return;
    range.boundsKnown = true;
    if (!m_document || range.length <= 0) return;
    range.bounds = boundsOf(m_document->getSelectionAtIndex(range.page, range.start, range.length));
}

PDFTextSelection PDFTextSelector::selectText(int fromPage, const QPointF& from, int toPage, const QPointF& to) {
    PDFTextSelection out;
    if (!hasPage(fromPage) || !hasPage(toPage))
        return out;
    auto add = [&out](const PDFTextRange& r) {
        if (r.page >= 0 && r.length > 0 && !r.text.isEmpty()) out.ranges.append(r);
    };
    if (fromPage == toPage) {
        const PDFPageGeometry geometry = m_geometry(fromPage);
        QPointF a = snapToText(fromPage, from), b = snapToText(toPage, to);
        QPointF later = to;
        // The engine decides about the last glyph by its second point: the later one in reading order.
        const QPointF da = geometry.displayFromQtPdf(a), db = geometry.displayFromQtPdf(b);
        if (std::abs(db.y() - da.y()) > 2 ? db.y() < da.y() : db.x() < da.x()) {
            std::swap(a, b);
            later = from;
        }
        const QPdfSelection s = m_document->getSelection(fromPage, a, b);
        if (!s.isValid()) return out;
        if (geometry.rotation() == 0 || s.endIndex() <= s.startIndex()) {
            add(rangeFrom(s, fromPage));
            return out;
        }
        const int end = lastGlyphEnd(fromPage, s.startIndex(), s.endIndex(), later);
        add(textRange(fromPage, s.startIndex(), end - s.startIndex()));
        return out;
    }
    int a = fromPage, b = toPage;
    QPointF pa = from, pb = to;
    if (a > b) {
        std::swap(a, b);
        std::swap(pa, pb);
    }
    const int start = charIndexFrom(a, pa);
    add(textRange(a, start, pageText(a).charCount - start));
    for (int page = a + 1; page < b; ++page) {
        const PageText& t = pageText(page);
        PDFTextRange whole;
        whole.page = page;
        whole.start = 0;
        whole.length = t.charCount;
        whole.text = t.text.text;
        whole.bounds = t.rects;
        whole.boundsKnown = true;
        add(whole);
    }
    add(textRange(b, 0, charIndexTo(b, pb)));
    return out;
}


PDFTextRange PDFTextSelector::wordAt(int page, const QPointF& qtPoint) {
    const PageText& t = pageText(page);
    if (t.charCount == 0) return {};
    const int at = charIndexFrom(page, qtPoint);
    auto isWord = [&t](int i) { return i >= 0 && i < t.raw.size() && t.raw.at(i).isLetterOrNumber(); };
    if (!isWord(at)) return {};
    int start = at, end = at + 1;
    while (isWord(start - 1))
        --start;
    while (isWord(end))
        ++end;
    return textRange(page, start, end - start);
}
