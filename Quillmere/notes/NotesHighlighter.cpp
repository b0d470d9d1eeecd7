/*
 * Styles a line in two steps: the patterns found in the text are collected as spans, and the spans
 * are then merged into formats for pieces that do not overlap. The order of collection decides
 * which style wins, so moving a section changes the result. The same pass looks up the image of
 * each snip line, leaves the snips and the height to reserve on the block as user data, and
 * collects the names of images it could not read.
 */
#include "notes/NotesHighlighter.h"

#include "model/Anchor.h"
#include "model/NotesFormat.h"
#include "notes/SnipThumbnails.h"

#include <QTextDocument>

#include <algorithm>

namespace {

struct Span {
    int start;
    int length;
    QTextCharFormat format;
};

QTextCharFormat fontFormat(const QFont& base, int pixelSize, QFont::Weight weight, bool fixed = false) {
    QFont font = fixed ? QFont(QStringLiteral("monospace")) : base;
    if (fixed) font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    QTextCharFormat f;
    // FontPropertiesAll sets every font property, defaults included, so a later span's font
    // replaces an earlier one outright: code inside bold text gets normal weight.
    f.setFont(font, QTextCharFormat::FontPropertiesAll);
    return f;
}

// Applies the spans in order, each merged over the ones before it where they overlap.
void applySpans(const QList<Span>& spans, int length,
                const std::function<void(int, int, const QTextCharFormat&)>& set) {
    if (spans.isEmpty()) return;
    // The ends of the spans cut the line into pieces that no span crosses. Spans 0 to 10 and 4 to
    // 6 in a line of 12 give the pieces 0-4, 4-6, 6-10 and 10-12; the second merges both formats
    // and the last is left unset.
    QList<int> cuts{0, length};
    for (const Span& s : spans) {
        cuts.append(s.start);
        cuts.append(s.start + s.length);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const int a = cuts[i], b = cuts[i + 1];
        QTextCharFormat merged;
        bool any = false;
        for (const Span& s : spans) {
            if (s.start <= a && s.start + s.length >= b) {
                merged.merge(s.format);
                any = true;
            }
        }
        if (any) set(a, b - a, merged);
    }
}

} // namespace

NotesHighlighter::NotesHighlighter(QTextDocument* document, const QFont& bodyFont)
    : QSyntaxHighlighter(document), m_body(bodyFont) {}

void NotesHighlighter::setColors(const QColor& secondary, const QColor& link) {
    m_secondary = secondary;
    m_link = link;
}

void NotesHighlighter::highlightBlock(const QString& text) {
    QList<Span> spans;
    // Headings.
    if (auto m = NotesFormat::headingRegex().match(text); m.hasMatch()) {
        static const int sizes[] = {20, 17, 15};
        // The index needs a first capture of one to three characters: two give sizes[1], 17
        // pixels.
        spans.append({int(m.capturedStart()), int(m.capturedLength()),
                      fontFormat(m_body, sizes[m.capturedLength(1) - 1], QFont::Bold)});
    }
    // Bold, then inline code.
    for (auto it = NotesFormat::boldRegex().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        spans.append(
            {int(m.capturedStart()), int(m.capturedLength()), fontFormat(m_body, 14, QFont::DemiBold)});
    }
    for (auto it = NotesFormat::codeRegex().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        spans.append(
            {int(m.capturedStart()), int(m.capturedLength()), fontFormat(m_body, 13, QFont::Normal, true)});
    }
    // Quote lines.
    if (text.startsWith(QLatin1Char('>'))) {
        QTextCharFormat f;
        f.setForeground(m_secondary);
        spans.append({0, int(text.size()), f});
    }
    // Snip lines.
    auto* data = new NotesBlockData;
    for (auto it = NotesFormat::editorSnipLineRegex().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QTextCharFormat line = fontFormat(m_body, 12, QFont::Medium);
        line.setForeground(m_secondary);
        spans.append({int(m.capturedStart()), int(m.capturedLength()), line});
        const QString fileName = m.captured(2);
        const auto size = SnipThumbnails::shared().imageSize(fileName);
        if (!size) {
            // Without the hidden span the path stays readable, and nothing is reserved under the
            // line.
            m_missing.insert(fileName);
            continue;
        }
        m_missing.remove(fileName);
        if (size->height() <= 0) continue;
        // The path stays in the document and is only drawn tiny and transparent. Its span has to
        // follow the one for the whole line, or the caption style would make it visible again.
        QTextCharFormat hidden;
        QFont tiny = m_body;
        tiny.setPointSizeF(0.1);
        hidden.setFont(tiny, QTextCharFormat::FontPropertiesAll);
        hidden.setForeground(Qt::transparent);
        spans.append({int(m.capturedStart(1)), int(m.capturedLength(1)), hidden});
        // An image 400 high reserves 150 + 12 = 162, one 80 high reserves 92.
        data->reservedBelow = qMin(size->height(), thumbnailMaxHeight) + thumbnailGap;
        data->snips.append({int(m.capturedStart()), int(m.capturedLength()), fileName});
    }
    // Anchor tokens, wherever they stand.
    for (auto it = Anchor::tokenRegex().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (!Anchor::fromMatch(m, text)) continue;
        QTextCharFormat token = fontFormat(m_body, 13, QFont::Medium);
        token.setForeground(m_link);
        spans.append({int(m.capturedStart()), int(m.capturedLength()), token});
    }
    applySpans(spans, int(text.size()),
               [this](int start, int count, const QTextCharFormat& f) { setFormat(start, count, f); });
    // The block takes ownership and deletes its earlier data, so a line that lost its snip also
    // loses its reservation.
    setCurrentBlockUserData(data);
}
