/*
 * Styles one line of the notes at a time by collecting character spans from pattern matches and
 * writing them as formats. Each pass brings the matches up to date from those the pass before
 * stored on the block, turns them into spans, resolves the overlaps and stores fresh block data
 * for the next pass. That data also lists the snip lines whose image was found, while the names of
 * images that could not be read gather in one set for the whole document.
 */
#include "notes/NotesHighlighter.h"

#include "model/Anchor.h"
#include "model/NotesFormat.h"
#include "notes/SnipThumbnails.h"

#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

// The place in the list decides which format wins: a later span overrides an earlier one where
// they overlap.
struct Span {
    int start;
    int length;
    QTextCharFormat format;
};

// FontPropertiesAll marks each font property as set, so in an overlap the later format replaces
// family, size and weight together: inline code inside a heading comes out at 13 pixels and normal
// weight, not large and bold.
QTextCharFormat fontFormat(const QFont& base, int pixelSize, QFont::Weight weight, bool fixed = false) {
    QFont font = fixed ? QFont(QStringLiteral("monospace")) : base;
    if (fixed) font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesAll);
    return f;
}

// Applies the spans in order, each merged over the ones before it where they overlap: one sweep over
// their ends, with the few spans that cover a piece merged in their order.
void applySpans(const QList<Span>& spans, const std::function<void(int, int, const QTextCharFormat&)>& set) {
    if (spans.isEmpty()) return;
    struct Edge {
        int at;
        int span;
        bool opens;
    };
    std::vector<Edge> edges;
    edges.reserve(size_t(spans.size()) * 2);
    for (int i = 0; i < int(spans.size()); ++i) {
        // An empty span would open and close at one position, and the sort leaves the order of
        // equal positions open, so its end could come first and erase an entry that is not there.
        if (spans[i].length <= 0) continue;
        edges.push_back({spans[i].start, i, true});
        edges.push_back({spans[i].start + spans[i].length, i, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::vector<int> open; // indexes of the spans covering the current piece, ascending
    for (size_t e = 0; e < edges.size();) {
        // All edges at one position are taken before a piece is written: spans 0 to 10 and 4 to 6
        // give the pieces 0 to 4, 4 to 6 and 6 to 10.
        const int at = edges[e].at;
        for (; e < edges.size() && edges[e].at == at; ++e) {
            if (edges[e].opens) {
                open.insert(std::lower_bound(open.begin(), open.end(), edges[e].span), edges[e].span);
            } else {
                open.erase(std::lower_bound(open.begin(), open.end(), edges[e].span));
            }
        }
        if (open.empty() || e == edges.size()) continue;
        const int end = edges[e].at;
        if (open.size() == 1) {
            set(at, end - at, spans[open.front()].format);
            continue;
        }
        // setFormat() replaces what a range had, so the formats are merged here and each piece is
        // set once.
        QTextCharFormat merged;
        for (const int i : open)
            merged.merge(spans[i].format);
        set(at, end - at, merged);
    }
}


// The matches of re in text, given the last pass's text and matches: the ones wholly before the edit are
// kept, the pattern runs again from the last of them, and once a match past the edit is one the last
// pass had (moved by the edit), the rest are the last pass's, moved. Holds for patterns without
// look-behind whose search goes on from the end of each match.
template <typename Make>
QList<StyleMatch> rematch(const QRegularExpression& re, const QString& text, const QString* oldText,
                          const QList<StyleMatch>* old, Make make) {
    QList<StyleMatch> out;
    qsizetype from = 0;
    qsizetype prefix = 0, newEditEnd = 0, delta = 0;
    qsizetype kept = 0;
    if (oldText && old) {
        const qsizetype common = std::min(text.size(), oldText->size());
        prefix = std::mismatch(text.begin(), text.begin() + common, oldText->begin()).first - text.begin();
        qsizetype suffix = 0;
        // The common end may not reach into the common start, or repeated characters would count
        // twice: from "aa" to "aaa" the prefix takes both old characters and the suffix stays 0.
        while (suffix < common - prefix &&
               text[text.size() - 1 - suffix] == (*oldText)[oldText->size() - 1 - suffix])
            ++suffix;
        // When "**a** x **b**" becomes "**a** xy **b**", the prefix is 7 and the suffix 6, so
        // newEditEnd is 8 and delta 1. The bold at 0 is kept, the search goes on from 5, and the
        // match found at 9 equals the old one at 8, so the rest are taken over.
        newEditEnd = text.size() - suffix;
        delta = text.size() - oldText->size();
        kept = std::partition_point(old->begin(), old->end(),
                                    [&](const StyleMatch& m) { return m.start + m.length <= prefix; }) -
               old->begin();
        out = old->mid(0, kept);
        if (kept > 0) from = out.back().start + out.back().length;
    }
    for (auto it = re.globalMatch(text, from); it.hasNext();) {
        const auto m = it.next();
        const qsizetype start = m.capturedStart(), length = m.capturedLength();
        if (old && start >= newEditEnd) {
            const auto same = std::partition_point(old->begin() + kept, old->end(), [&](const StyleMatch& o) {
                return o.start < start - delta;
            });
            if (same != old->end() && same->start == start - delta && same->length == length) {
                for (auto j = same; j != old->end(); ++j) {
                    StyleMatch moved = *j;
                    moved.start += int(delta);
                    moved.pathStart += int(delta);
                    out.append(moved);
                }
                return out;
            }
        }
        out.append(make(m));
    }
    return out;
}

StyleMatch plainMatch(const QRegularExpressionMatch& m) {
    return {int(m.capturedStart()), int(m.capturedLength()), 0, 0, {}, true};
}

} // namespace

NotesHighlighter::NotesHighlighter(QTextDocument* document, const QFont& bodyFont)
    : QSyntaxHighlighter(document), m_body(bodyFont) {
    makeFormats();
}

// Only the formats are rebuilt; lines already styled keep the old colours until they are
// highlighted again.
void NotesHighlighter::setColors(const QColor& secondary, const QColor& link) {
    m_secondary = secondary;
    m_link = link;
    makeFormats();
}

void NotesHighlighter::makeFormats() {
    static const int sizes[] = {20, 17, 15};
    for (int i = 0; i < 3; ++i)
        m_headingFormats[i] = fontFormat(m_body, sizes[i], QFont::Bold);
    m_boldFormat = fontFormat(m_body, 14, QFont::DemiBold);
    m_codeFormat = fontFormat(m_body, 13, QFont::Normal, true);
    m_quoteFormat = QTextCharFormat();
    m_quoteFormat.setForeground(m_secondary);
    m_snipLineFormat = fontFormat(m_body, 12, QFont::Medium);
    m_snipLineFormat.setForeground(m_secondary);
    // Hiding changes only the look: the path stays in the text as tiny transparent characters, so
    // positions in the block still count it.
    m_hiddenFormat = QTextCharFormat();
    QFont tiny = m_body;
    tiny.setPointSizeF(0.1);
    m_hiddenFormat.setFont(tiny, QTextCharFormat::FontPropertiesAll);
    m_hiddenFormat.setForeground(Qt::transparent);
    m_tokenFormat = fontFormat(m_body, 13, QFont::Medium);
    m_tokenFormat.setForeground(m_link);
}

void NotesHighlighter::highlightBlock(const QString& text) {
    const auto* last = static_cast<const NotesBlockData*>(currentBlockUserData());
    // These pointers lead into the data that setCurrentBlockUserData() deletes, so that call has
    // to stay at the end of the method.
    const QString* lastText = last ? &last->text : nullptr;
    auto* data = new NotesBlockData;
    data->text = text;
    data->bold = rematch(NotesFormat::boldRegex(), text, lastText, last ? &last->bold : nullptr, plainMatch);
    data->code = rematch(NotesFormat::codeRegex(), text, lastText, last ? &last->code : nullptr, plainMatch);
    data->snipLines = rematch(NotesFormat::editorSnipLineRegex(), text, lastText,
                              last ? &last->snipLines : nullptr, [](const QRegularExpressionMatch& m) {
                                  // Group 1 is the path that gets hidden, group 2 the file name
                                  // the image is looked up by.
                                  return StyleMatch{int(m.capturedStart()), int(m.capturedLength()),
                                                    int(m.capturedStart(1)), int(m.capturedLength(1)),
                                                    m.captured(2), true};
                              });
    data->tokens = rematch(Anchor::tokenRegex(), text, lastText, last ? &last->tokens : nullptr,
                           [&text](const QRegularExpressionMatch& m) {
                               StyleMatch match = plainMatch(m);
                               match.valid = Anchor::fromMatch(m, text).has_value();
                               return match;
                           });

    QList<Span> spans;
    spans.reserve(data->bold.size() + data->code.size() + data->snipLines.size() * 2 + data->tokens.size() + 2);
    // Headings.
    if (text.startsWith(QLatin1Char('#'))) {
        // The length of group 1 picks the format, so the pattern has to capture one to three
        // characters there: "##" gives index 1, the 17 pixel font.
        if (auto m = NotesFormat::headingRegex().match(text); m.hasMatch())
            spans.append({int(m.capturedStart()), int(m.capturedLength()),
                          m_headingFormats[m.capturedLength(1) - 1]});
    }
    // Bold, then inline code.
    for (const StyleMatch& m : data->bold)
        spans.append({m.start, m.length, m_boldFormat});
    for (const StyleMatch& m : data->code)
        spans.append({m.start, m.length, m_codeFormat});
    // Quote lines.
    if (text.startsWith(QLatin1Char('>'))) spans.append({0, int(text.size()), m_quoteFormat});
    // Snip lines.
    for (const StyleMatch& m : data->snipLines) {
        spans.append({m.start, m.length, m_snipLineFormat});
        const auto size = SnipThumbnails::shared().imageSize(m.fileName);
        if (!size) {
            // The path stays visible as long as the image cannot be read.
            m_missing.insert(m.fileName);
            continue;
        }
        m_missing.remove(m.fileName);
        // An image without height is neither missing nor listed: the path stays visible and no
        // snip is stored for it.
        if (size->height() <= 0) continue;
        spans.append({m.pathStart, m.pathLength, m_hiddenFormat});
        data->snips.append({m.start, m.length, m.fileName, *size});
    }
    // Anchor tokens, wherever they stand.
    for (const StyleMatch& m : data->tokens)
        if (m.valid) spans.append({m.start, m.length, m_tokenFormat});
    applySpans(spans, [this](int start, int count, const QTextCharFormat& f) { setFormat(start, count, f); });
    setCurrentBlockUserData(data);
}
