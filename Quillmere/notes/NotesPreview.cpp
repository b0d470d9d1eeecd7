/*
 * Turns notes text into a flat list of blocks and shows them as widgets in a scrolling column.
 * rebuild() parses the text and hands a new column two functions, one that makes the view of a
 * block and one that estimates its height. Scrolling and resizing lead to the column's
 * showVisible(), which makes, measures and places the views near the visible part; with more than
 * 400 blocks it also deletes those far away. The tables of heights and tops belong to one width
 * and are recomputed before use at another. Links activated in a label end in handleLink().
 */
#include "notes/NotesPreview.h"

#include "notes/SnipImage.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "model/NotesFormat.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr int blockSpacing = 8;
constexpr int contentPadding = 16;
constexpr int lineSpacing = 3;
constexpr int headingPaddingTop = 6;
constexpr int quoteIndent = 10;
constexpr int quoteBarWidth = 3;
constexpr int codePadding = 10;
constexpr qreal codeRadius = 8;
constexpr qreal quaternaryAlpha = 0.12; // the faintest fill of the text colour
constexpr qreal codeBackgroundOpacity = 0.6;
constexpr int spacerHeight = 2;
constexpr int imageCaptionSpacing = 4;
constexpr int bulletSpacing = 8;

// QString::trimmed() would also take other white space, such as a no-break space; here that stays
// part of the line.
QString trimSpacesAndTabs(const QString& line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line[start]))
        ++start;
    while (end > start && blank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

QColor secondaryColor(const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.62);
    return c;
}

void useSecondaryColor(QWidget* widget) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, secondaryColor(p));
    // WindowText is already faded at this point, but the alpha is set rather than multiplied, so
    // both roles end at 0.62.
    p.setColor(QPalette::Text, secondaryColor(p));
    widget->setPalette(p);
}

// The base has to be sized in points, since pointSizeF() gives -1 for a font sized in pixels.
QFont scaledFont(const QFont& base, qreal factor, bool bold) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    if (bold) f.setWeight(QFont::Bold);
    return f;
}

// A wrapping label whose minimum is one line: QLabel's own minimum for wrapped text is the height at
// its narrowest width, which would open gaps between blocks in a wide preview.
class BlockLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {1, fontMetrics().height() + m.top() + m.bottom()};
    }
    QSize sizeHint() const override {
        const int w = width() > 1 ? width() : QLabel::sizeHint().width();
        return {w, heightForWidth(w)};
    }
};

// Horizontally the text's own width is ignored, so a long line cannot widen the column; the
// height-for-width flag is what makes blockHeight() ask for the wrapped height.
QSizePolicy wrappingPolicy() {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

int blockHeight(QWidget* block, int width) {
    // A fixed height, as on the spacer, shows as equal minimum and maximum and wins over anything
    // else the widget would ask for.
    if (block->minimumHeight() == block->maximumHeight()) return block->minimumHeight();
    if (block->hasHeightForWidth()) return block->heightForWidth(width);
    return block->sizeHint().height();
}

// A block laid out by hand so that its height always follows its width: an optional leading widget
// (the bullet) and the main widget beside it, after an indent; or parts stacked with a spacing.
class ComposedBlock : public QWidget {
public:
    enum Direction { Beside, Stacked };
    ComposedBlock(Direction direction, int indentOrSpacing) : m_direction(direction), m_gap(indentOrSpacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The order of calls matters: with Beside, the last part gets the width that is left. Parts go
    // in before the block is shown, as setParent() leaves them hidden and showing the block then
    // brings them up.
    void addPart(QWidget* part) {
        part->setParent(this);
        m_parts.append(part);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int h = 0;
        if (m_direction == Beside) {
            int x = 0;
            for (qsizetype i = 0; i < m_parts.size(); ++i) {
                QWidget* part = m_parts[i];
                const bool last = i == m_parts.size() - 1;
                // In a width of 300, a bullet whose dot is 6 wide leaves the text 300 - 6 - 8 =
                // 286; a quote, with one part and an indent of 10, leaves 290. resizeEvent()
                // repeats this arithmetic and has to stay in step, or the text is cut off or
                // followed by a gap.
                const int w = last ? qMax(1, width - x - m_gap) : part->sizeHint().width();
                h = qMax(h, blockHeight(part, w));
                x += last ? 0 : w;
            }
            return h;
        }
        // The gap stands only between parts: an image 100 high and a caption of 20 give 100 + 4 +
        // 20 = 124.
        for (qsizetype i = 0; i < m_parts.size(); ++i)
            h += blockHeight(m_parts[i], width) + (i > 0 ? m_gap : 0);
        return h;
    }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : 320;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {1, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_direction == Beside) {
            int x = 0;
            for (qsizetype i = 0; i < m_parts.size(); ++i) {
                QWidget* part = m_parts[i];
                const bool last = i == m_parts.size() - 1;
                if (last) {
                    const int w = qMax(1, width() - x - m_gap);
                    part->setGeometry(x + m_gap, 0, w, blockHeight(part, w));
                } else {
                    const QSize hint = part->sizeHint();
                    part->setGeometry(x, 0, hint.width(), hint.height());
                    x += hint.width();
                }
            }
            return;
        }
        int y = 0;
        for (QWidget* part : m_parts) {
            const int h = blockHeight(part, width());
            part->setGeometry(0, y, width(), h);
            y += h + m_gap;
        }
    }
    bool event(QEvent* event) override {
        // With no layout installed, a part's updateGeometry() arrives here. The request is passed
        // on to the parent, and the parts are placed again at once, because the block's own size
        // may stay as it is and bring no resize.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QResizeEvent resize(size(), size());
            resizeEvent(&resize);
            return true;
        }
        return QWidget::event(event);
    }

private:
    Direction m_direction;
    int m_gap;
    QList<QWidget*> m_parts;
};

// A quote: the text indented, a rounded bar in the tint colour along its leading edge, as tall as the text.
class QuoteBlock : public ComposedBlock {
public:
    QuoteBlock() : ComposedBlock(Beside, quoteIndent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentColor());
        painter.drawRoundedRect(QRectF(0, 0, quoteBarWidth, height()), 1, 1);
    }
};

// Fenced text, verbatim and monospaced, on a rounded tinted background.
class CodeBlock : public BlockLabel {
public:
    using BlockLabel::BlockLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter has to end before QLabel starts its own, as a widget takes one active
            // painter at a time; hence the inner scope.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(quaternaryAlpha * codeBackgroundOpacity);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), codeRadius, codeRadius);
        }
        QLabel::paintEvent(event);
    }
};

// The column of block views: each at the full inner width and exactly as tall as it needs there, with
// the fixed spacing between them and the padding around. Long notes are shown through a window: the
// views of the blocks near the visible part exist, the others are made when they come near and dropped
// when they leave; a block never measured counts with an estimate of its height.
class BlockColumn : public QWidget {
public:
    using Factory = std::function<QWidget*(const NotesPreview::Block&)>;
    // What an estimate of a block's height at any width needs: its text's width on one line, from the
    // average character width (shaping every line of long notes would cost more than showing them).
    struct Basis {
        int advance = 0; // 0: the height is fixed
        int indent = 0;
        int lineHeight = 0;
        int extra = 0;
        int height(int width) const {
            if (advance <= 0) return extra + lineHeight;
            // Rounds up: an advance of 1000 in a width of 328 gives (1000 + 327) / 328 = 4 lines.
            // The lower bound of 1 keeps a width no larger than the indent from dividing by zero.
            const int lines = qMax(1, (advance + qMax(1, width - indent) - 1) / qMax(1, width - indent));
            return extra + lines * lineHeight;
        }
    };
    using Estimate = std::function<Basis(const NotesPreview::Block&)>;
    static constexpr qsizetype allViewsUpTo = 400; // shorter notes keep every block's view
    static constexpr int windowMargin = 800;       // pixels made beyond the visible part

    // Members are initialised in the order of their declaration, so m_blocks is filled before the
    // tables take their size from it; the parameter has been moved from by then. When all views
    // are kept, the estimates are never read and so are not made.
    BlockColumn(QList<NotesPreview::Block> blocks, Factory make, Estimate estimate)
        : m_blocks(std::move(blocks)), m_make(std::move(make)), m_estimate(std::move(estimate)),
          m_basis(m_blocks.size()), m_views(m_blocks.size(), nullptr), m_heights(m_blocks.size(), 0),
          m_measured(m_blocks.size(), false), m_tops(m_blocks.size() + 1, 0) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (m_blocks.size() <= allViewsUpTo) {
            for (qsizetype i = 0; i < m_blocks.size(); ++i)
                makeView(i);
        } else {
            for (qsizetype i = 0; i < m_blocks.size(); ++i)
                m_basis[i] = m_estimate(m_blocks[i]);
        }
    }

    std::function<QRect()> visibleArea; // the part of the column on screen

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Asking for a height moves the cached tables to that width, even if the column never gets
        // it; showVisible() therefore starts by setting them back to the real width.
        const_cast<BlockColumn*>(this)->useWidth(width);
        return m_tops.back() + contentPadding;
    }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : 360;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {2 * contentPadding + 1, 0}; }

    // Makes and measures the views near the visible part, drops the far ones, and places the rest.
    void showVisible() {
        useWidth(width());
        const QRect area = visibleArea ? visibleArea() : rect();
        const bool all = m_blocks.size() <= allViewsUpTo;
        // A viewport 600 high scrolled to 2000 makes blocks from 1200 to 3399, but drops them only
        // outside 400 to 4199. The second margin keeps small scrolls from making and deleting the
        // same views over and over.
        const int top = all ? INT_MIN / 2 : area.top() - windowMargin;
        const int bottom = all ? INT_MAX / 2 : area.bottom() + windowMargin;
        const int before = m_tops.back();
        // Measuring replaces estimates and so moves the tops, which can bring other blocks into
        // range; the rounds repeat until no height changes, four at most.
        for (int round = 0; round < 4; ++round) {
            bool changed = false;
            for (qsizetype i = firstBelow(top); i < m_blocks.size() && m_tops[i] < bottom; ++i) {
                makeView(i);
                if (m_measured[i]) continue;
                const int h = blockHeight(m_views[i], innerWidth());
                // The mark and the height outlive the view: a block dropped and made again at the
                // same width keeps its place without being measured again.
                m_measured[i] = true;
                if (h != m_heights[i]) {
                    m_heights[i] = h;
                    changed = true;
                }
            }
            if (!changed) break;
            recomputeTops();
        }
        if (!all) {
            for (auto it = m_live.begin(); it != m_live.end();) {
                const qsizetype i = *it;
                if (m_tops[i] + m_heights[i] < top - windowMargin || m_tops[i] > bottom + windowMargin) {
                    delete m_views[i];
                    m_views[i] = nullptr;
                    it = m_live.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (qsizetype i : m_live)
            m_views[i]->setGeometry(contentPadding, m_tops[i], innerWidth(), m_heights[i]);
        // Tells the scroll area that the total height changed, so that the scroll range follows.
        if (m_tops.back() != before) updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent*) override { showVisible(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            // A view asks for another size (an image read, a font change): measure the live ones again.
            for (qsizetype i : m_live)
                m_measured[i] = false;
            showVisible();
            return true;
        }
        return QWidget::event(event);
    }

private:
    int innerWidth() const { return qMax(1, m_width - 2 * contentPadding); }

    void makeView(qsizetype i) {
        if (m_views[i]) return;
        QWidget* view = m_make(m_blocks[i]);
        view->setParent(this);
        // A widget given to a parent already on screen stays hidden until it is shown.
        view->show();
        m_views[i] = view;
        m_live.insert(i);
    }

    // Heights at a new width: estimates, measured again as views come near.
    void useWidth(int width) {
        // m_width starts at -1, so the first call fills the tables.
        if (width == m_width) return;
        m_width = width;
        for (qsizetype i = 0; i < m_blocks.size(); ++i) {
            m_measured[i] = false;
            // Existing views are measured straight away; the other blocks fall back to an
            // estimate, as a height measured at the old width no longer holds.
            m_heights[i] =
                m_views[i] ? blockHeight(m_views[i], innerWidth()) : m_basis[i].height(innerWidth());
            m_measured[i] = m_views[i] != nullptr;
        }
        recomputeTops();
    }

    void recomputeTops() {
        // Heights 20 and 30 give tops 16 and 44 and an end of 74, to which heightForWidth() adds
        // the lower padding for 90.
        int y = contentPadding;
        for (qsizetype i = 0; i < m_blocks.size(); ++i) {
            m_tops[i] = y;
            y += m_heights[i] + (i + 1 < m_blocks.size() ? blockSpacing : 0);
        }
        m_tops[m_blocks.size()] = y;
    }

    // The first block whose bottom lies below y.
    qsizetype firstBelow(int y) const {
        qsizetype lo = 0, hi = m_blocks.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (m_tops[mid] + m_heights[mid] <= y)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    QList<NotesPreview::Block> m_blocks;
    Factory m_make;
    Estimate m_estimate;
    std::vector<Basis> m_basis;
    std::vector<QWidget*> m_views;
    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<int> m_tops; // one more than the blocks: the last is the bottom of the last block
    // Indexes of the blocks that have a view, kept in step with the non-null entries of m_views.
    std::set<qsizetype> m_live;
    int m_width = -1;
};

} // namespace

NotesPreview::NotesPreview(const QString& text, std::function<void(const Anchor&)> onAnchor, QWidget* parent)
    : QScrollArea(parent), m_text(text), m_onAnchor(std::move(onAnchor)) {
    setObjectName(QStringLiteral("notesPreview"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // rebuild() puts a BlockColumn into m_content, which is what the plain cast relies on.
        if (auto* column = static_cast<BlockColumn*>(m_content.data())) column->showVisible();
    });
    rebuild();
}

void NotesPreview::setText(const QString& text) {
    // Equal text keeps the views, and with them the scroll position and any selection.
    if (text == m_text) return;
    m_text = text;
    rebuild();
}

const QRegularExpression& NotesPreview::imageLineRegex() {
    return NotesFormat::previewSnipLineRegex();
}

QList<NotesPreview::Block> NotesPreview::blocks(const QString& text) {
    QList<Block> out;
    std::optional<QStringList> code;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (NotesFormat::isFence(line)) {
            if (code) {
                out.append({Block::code, 0, code->join(QLatin1Char('\n')), {}});
                code.reset();
            } else {
                code = QStringList();
            }
            continue;
        }
        if (code) {
            code->append(line);
            continue;
        }
        // Trimming comes first, so a "- " with nothing after it becomes "-" and ends up as a
        // paragraph, not an empty bullet.
        const QString t = trimSpacesAndTabs(line);
        if (t.isEmpty()) {
            out.append({Block::spacer, 0, {}, {}});
            continue;
        }
        const auto m = imageLineRegex().match(t);
        // The image form has to fill the whole line; with text before or after it the line falls
        // through to the later cases.
        if (m.hasMatch() && m.capturedStart(0) == 0 && m.capturedLength(0) == t.size()) {
            out.append({Block::image, 0, m.captured(1), m.captured(2)});
        } else if (t.startsWith(QStringLiteral("### "))) {
            // The space after the marks is required, so the order of the three heading tests does
            // not matter, and "#### a" or "#a" becomes a paragraph.
            out.append({Block::heading, 3, t.mid(4), {}});
        } else if (t.startsWith(QStringLiteral("## "))) {
            out.append({Block::heading, 2, t.mid(3), {}});
        } else if (t.startsWith(QStringLiteral("# "))) {
            out.append({Block::heading, 1, t.mid(2), {}});
        } else if (t.startsWith(QStringLiteral("- ")) || t.startsWith(QStringLiteral("* "))) {
            out.append({Block::bullet, 0, t.mid(2), {}});
        } else if (t.startsWith(QLatin1Char('>'))) {
            out.append({Block::quote, 0, trimSpacesAndTabs(t.mid(1)), {}});
        } else {
            out.append({Block::paragraph, 0, t, {}});
        }
    }
    // A fence left open runs to the end of the notes.
    if (code) out.append({Block::code, 0, code->join(QLatin1Char('\n')), {}});
    return out;
}

QList<InlineRun> NotesPreview::inlineText(const QString& text) {
    return parseInlineMarkdown(text, InlineAnchors::Links);
}

bool NotesPreview::handleLink(const QString& link) {
    if (const auto anchor = Anchor::fromUrl(link)) {
        // Without a callback an anchor link does nothing; it is not passed on as a URL.
        if (m_onAnchor) m_onAnchor(*anchor);
    } else {
        AppState::shared().openLink(QUrl(link));
    }
    return true;
}

QWidget* NotesPreview::inlineLabel(const QString& text, QWidget* parent) {
    auto* label = new BlockLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // QLabel emits linkActivated only when it does not open links itself.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // arg() is applied to the opening tag alone, before the HTML of the runs is joined on, so a
    // "%1" typed in the notes stays as it is. The line distance is the one estimateBasis() counts
    // with.
    label->setText(
        QStringLiteral("<p style=\"margin:0; -qt-line-height-type:line-distance; line-height:%1px\">")
            .arg(lineSpacing) +
        inlineRunsHtml(inlineText(text), accentColor().name()) + QStringLiteral("</p>"));
    label->setSizePolicy(wrappingPolicy());
    label->setMinimumWidth(1);
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) { handleLink(link); });
    return label;
}

QWidget* NotesPreview::view(const Block& block) {
    switch (block.kind) {
    case Block::heading: {
        QWidget* label = inlineLabel(block.text, nullptr);
        const qreal factors[] = {1.0, 1.45, 1.25, 1.0};
        // qBound keeps the index in 1 to 3, so the entry at 0 is not read. A base of 12 points
        // gives 17.4 and 15 for levels 1 and 2; level 3 keeps the body size and stands out by its
        // weight.
        label->setFont(scaledFont(font(), factors[qBound(1, block.level, 3)], true));
        label->setContentsMargins(0, headingPaddingTop, 0, 0);
        label->setObjectName(QStringLiteral("heading%1").arg(block.level));
        return label;
    }
    case Block::bullet: {
        auto* row = new ComposedBlock(ComposedBlock::Beside, bulletSpacing);
        row->setObjectName(QStringLiteral("bullet"));
        auto* dot = new QLabel(QStringLiteral("•"));
        dot->setTextFormat(Qt::PlainText);
        useSecondaryColor(dot);
        row->addPart(dot);
        row->addPart(inlineLabel(block.text, nullptr));
        return row;
    }
    case Block::quote: {
        auto* quote = new QuoteBlock;
        quote->setObjectName(QStringLiteral("quote"));
        QWidget* label = inlineLabel(block.text, nullptr);
        useSecondaryColor(label);
        quote->addPart(label);
        return quote;
    }
    case Block::code: {
        auto* code = new CodeBlock;
        code->setObjectName(QStringLiteral("code"));
        code->setTextFormat(Qt::PlainText);
        code->setText(block.text);
        code->setWordWrap(true);
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF() * 0.94);
        code->setFont(mono);
        code->setContentsMargins(codePadding, codePadding, codePadding, codePadding);
        code->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        code->setSizePolicy(wrappingPolicy());
        code->setMinimumWidth(1);
        return code;
    }
    case Block::image: {
        auto* box = new ComposedBlock(ComposedBlock::Stacked, imageCaptionSpacing);
        box->setObjectName(QStringLiteral("image"));
        box->addPart(new SnipImage(block.text));
        if (!block.caption.isEmpty()) {
            QWidget* caption = inlineLabel(block.caption, nullptr);
            caption->setFont(scaledFont(font(), 0.94, false));
            box->addPart(caption);
        }
        return box;
    }
    case Block::paragraph: {
        QWidget* label = inlineLabel(block.text, nullptr);
        label->setObjectName(QStringLiteral("paragraph"));
        return label;
    }
    case Block::spacer: {
        auto* spacer = new QWidget;
        spacer->setObjectName(QStringLiteral("spacer"));
        spacer->setFixedHeight(spacerHeight);
        return spacer;
    }
    }
    // Reached only for a value outside the enumeration; makeView() uses the result without a null
    // check.
    return new QWidget;
}

namespace {
BlockColumn::Basis estimateBasis(const NotesPreview::Block& block, const QFont& font) {
    using Block = NotesPreview::Block;
    const QFontMetrics fm(font);
    const int line = fm.lineSpacing() + lineSpacing;
    switch (block.kind) {
    case Block::spacer:
        return {0, 0, 0, spacerHeight};
    case Block::image:
        // The image's size is not looked up here, so half the maximum height stands in until the
        // view is measured.
        return {0, 0, 0,
                SnipImage::maxHeight / 2 +
                    (block.caption.isEmpty() ? 0 : fm.lineSpacing() + imageCaptionSpacing)};
    case Block::code:
        // Counts the written lines and leaves out wrapping: two lines at a line spacing of 15 give
        // 2 * 15 + 20 = 50.
        return {0, 0, 0, int(block.text.count(QLatin1Char('\n')) + 1) * fm.lineSpacing() + 2 * codePadding};
    case Block::heading: {
        // The same factors as in view(), so that estimate and measured height stay close.
        const qreal factors[] = {1.0, 1.45, 1.25, 1.0};
        const QFontMetrics hm(scaledFont(font, factors[qBound(1, block.level, 3)], true));
        return {qMax(1, int(block.text.size()) * hm.averageCharWidth()), 0, hm.lineSpacing() + lineSpacing,
                headingPaddingTop};
    }
    case Block::bullet:
        return {qMax(1, int(block.text.size()) * fm.averageCharWidth()),
                bulletSpacing + fm.horizontalAdvance(QStringLiteral("• ")), line, 0};
    case Block::quote:
        // An empty quote still gets an advance of 1, as 0 would mark the height as fixed and leave
        // the width out of the estimate.
        return {qMax(1, int(block.text.size()) * fm.averageCharWidth()), quoteIndent, line, 0};
    case Block::paragraph:
        return {qMax(1, int(block.text.size()) * fm.averageCharWidth()), 0, line, 0};
    }
    return {0, 0, 0, line};
}
} // namespace

void NotesPreview::rebuild() {
    auto* content = new BlockColumn(
        blocks(m_text), [this](const Block& block) { return view(block); },
        [font = font()](const Block& block) { return estimateBasis(block, font); });
    content->setObjectName(QStringLiteral("notesPreviewContent"));
    // Set before setWidget(), which can resize the column and so lead to showVisible(); without
    // this function the whole column would count as visible and long notes would get a view for
    // every block.
    content->visibleArea = [this] {
        return QRect(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    };
    // The old content may be the sender of the click that led here; it goes once that has returned.
    if (QWidget* old = takeWidget()) old->deleteLater();
    // The old column had to be taken out first, as setWidget() deletes the widget it replaces on
    // the spot.
    setWidget(content);
    m_content = content;
}

void NotesPreview::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The base call can resize the column, which then updates itself; a viewport that only grew
    // taller may leave the column's size as it is and still uncover blocks, so their views are
    // made here.
    if (auto* column = static_cast<BlockColumn*>(m_content.data())) column->showVisible();
}
