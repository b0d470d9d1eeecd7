/*
 * Shows the Markdown notes of one resource as plain text, with image thumbnails painted under the
 * lines that name them and anchor tokens that react to a click. Text flows both ways: edits go to
 * the resource from the textChanged handler, outside changes come back through pullFromResource,
 * and the flags m_pulling, m_writing and m_spacing keep each direction from setting off the other.
 * The highlighter leaves the snips of each block in its user data; the spacing code reserves room
 * below the block from them, and paintEvent draws into that room. Spacing is a block format and so
 * part of the undo history, hence the checks for undo and redo steps before it is touched.
 */
#include "notes/NotesEditor.h"

#include "app/AppState.h"
#include "app/Formatters.h"
#include "app/NotesController.h"
#include "app/TrimContextMenu.h"
#include "model/Models.h"
#include "notes/SnipThumbnails.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// Qt separates blocks with U+2029 in raw and selected text, while the stored notes use "\n". The
// swap is one character for one, so positions in the result still match document positions.
QString fromRaw(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QFont bodyFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(NotesEditor::bodyPixelSize);
    f.setWeight(QFont::Normal);
    return f;
}

} // namespace

// Passes an empty anchor callback: a plain left click on an anchor is still consumed, but nothing
// is called.
NotesEditor::NotesEditor(Resource* resource, std::function<void()> onTyping, QWidget* parent)
    : NotesEditor(resource, nullptr, std::move(onTyping), parent) {}

NotesEditor::NotesEditor(Resource* resource, std::function<void(const Anchor&)> onAnchor,
                         std::function<void()> onTyping, QWidget* parent)
    : QTextEdit(parent), m_resource(resource), m_onAnchor(std::move(onAnchor)),
      m_onTyping(std::move(onTyping)) {
    setObjectName(QStringLiteral("notesEditor"));
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlaceholderText(QStringLiteral("Write notes in Markdown…"));
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    const QFont body = bodyFont(font());
    document()->setDefaultFont(body);
    document()->setDocumentMargin(insetX);
    // The document margin applies to all four sides, so the viewport margins add what is left to
    // reach insetY at top and bottom: with insetX 14 and insetY 20 they would be 6, and 6 + 14 =
    // 20.
    setViewportMargins(0, insetY - insetX, 0, insetY - insetX);
    m_highlighter = new NotesHighlighter(document(), body);
    updateColors();
    // Loaded before the signals below are connected, so the first fill is not written back and
    // does not count as typing.
    pullFromResource();

    NotesController* notes = AppState::shared().notes();
    notes->textView = this;
    notes->textViewResource = resource;

    // Connected after the highlighter was attached to the document. Slots run in the order of
    // connection, so the block data is already up to date when contentsChanged reads it.
    connect(document(), &QTextDocument::contentsChange, this, &NotesEditor::contentsChanged);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_pulling || m_spacing || !m_resource) return;
        const QString text = notesText();
        // textChanged also fires when only formats change. Comparing the text keeps those cases
        // from reaching the resource and the typing callback.
        if (text == m_resource->notes()) return;
        // While this is set, a change signal that comes back from setNotes does not make
        // pullFromResource replace the text being typed, which would lose the undo history.
        m_writing = true;
        m_resource->setNotes(text);
        m_writing = false;
        // Text that the notes controller is inserting is stored like any other, but is not
        // reported as typing.
        if (!AppState::shared().notes()->isInserting() && m_onTyping) m_onTyping();
    });
    if (resource) {
        connect(resource, &Record::changed, this, [this](int field) {
            if (field == Resource::Notes) pullFromResource();
        });
    }
}

NotesEditor::~NotesEditor() = default;

QString NotesEditor::notesText() const {
    return fromRaw(document()->toRawText());
}

// Replaces the text with that of the resource, unless the two agree already or the editor itself
// is just writing. The cursor stays at its old offset as far as the new text allows; a selection
// is dropped.
void NotesEditor::pullFromResource() {
    if (!m_resource || m_writing) return;
    const QString notes = m_resource->notes();
    if (notes == notesText()) return;
    m_pulling = true;
    const int position = textCursor().position();
    // A text replaced from outside starts a fresh history; its spacing is part of it, not an edit.
    document()->setUndoRedoEnabled(false);
    setPlainText(notes);
    {
        // Line spacing for the whole text at once; then the snip lines' room, block by block.
        m_spacing = true;
        // One merge sets the line height of all blocks, so applyBlockSpacing below finds just the
        // blocks with snips to change. The flag is cleared first because applyBlockSpacing sets
        // and clears it itself and cannot be nested.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(NotesHighlighter::lineSpacing, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(spacing);
        m_spacing = false;
    }
    applyBlockSpacing(document()->firstBlock(), document()->lastBlock(), false);
    document()->setUndoRedoEnabled(true);
    QTextCursor c = textCursor();
    // characterCount includes the final block separator, so the last valid position is one less:
    // "abc" counts 4 and allows 0 to 3, an empty document counts 1 and allows 0.
    c.setPosition(std::min(position, int(document()->characterCount() - 1)));
    setTextCursor(c);
    m_pulling = false;
}

// Brings the spacing of the edited blocks in step with their new content. Changes made by the
// spacing code or by a pull are skipped; without that, setting a block format would lead back
// here.
void NotesEditor::contentsChanged(int position, int removed, int added) {
    if (m_spacing || m_pulling) return;
    QTextBlock first = document()->findBlock(position);
    QTextBlock last = document()->findBlock(position + qMax(added, 0));
    // The reported range can reach past the last block, where findBlock returns an invalid one.
    if (!last.isValid()) last = document()->lastBlock();
    // Right after an undo or redo the spacing came back with the text; a new edit would clear redo.
    const bool join = document()->availableRedoSteps() == 0;
    if (join) applyBlockSpacing(first, last, true);
    retryMissingImages();
}

// Sets line height and bottom margin for the blocks from first to last, both included. With join
// the change belongs to the previous undo step, so one undo takes back the typing together with
// its spacing. Only formats change, not text, so block positions stay valid during the loop.
void NotesEditor::applyBlockSpacing(const QTextBlock& first, const QTextBlock& last, bool join) {
    m_spacing = true;
    // Remembers the width the room was computed for; resizeEvent compares against it, so a change
    // of height alone costs nothing.
    m_spacingWidth = viewport()->width();
    QTextCursor cursor(document());
    bool editing = false;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const qreal below = reservedBelow(static_cast<NotesBlockData*>(b.userData()));
        QTextBlockFormat f = b.blockFormat();
        if (f.bottomMargin() != below || f.lineHeightType() != QTextBlockFormat::LineDistanceHeight ||
            f.lineHeight() != NotesHighlighter::lineSpacing) {
            // The edit block is opened at the first real difference. When all blocks fit already,
            // the undo history is not touched.
            if (!editing) {
                join ? cursor.joinPreviousEditBlock() : cursor.beginEditBlock();
                editing = true;
            }
            f.setBottomMargin(below);
            f.setLineHeight(NotesHighlighter::lineSpacing, QTextBlockFormat::LineDistanceHeight);
            cursor.setPosition(b.position());
            cursor.setBlockFormat(f);
        }
        if (b == last) break;
    }
    if (editing) cursor.endEditBlock();
    m_spacing = false;
}

// Room to keep free under a block: the tallest of its thumbnails plus the gap, or 0 without snips.
// It sizes them with thumbnailRect, as paintEvent does, so room and drawing follow the same column
// width.
qreal NotesEditor::reservedBelow(const NotesBlockData* data) const {
    if (!data) return 0;
    const qreal maxW = viewport()->width() - 2 * document()->documentMargin();
    qreal below = 0;
    for (const auto& s : data->snips) {
        const qreal full = qMin(s.imageSize.height(), NotesHighlighter::thumbnailMaxHeight);
        const QRectF drawn = thumbnailRect(QSizeF(s.imageSize), maxW, QPointF());
        // Where none is drawn (no width, a column too narrow), the room for a whole one stays.
        below = qMax(below, (drawn.isEmpty() ? full : drawn.height()) + NotesHighlighter::thumbnailGap);
    }
    return below;
}

void NotesEditor::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (viewport()->width() == m_spacingWidth || m_pulling) return;
    // A narrower or wider column draws the thumbnails at another height: their room follows. The
    // spacing is no edit of its own: joined into the last edit, or outside the history when there is
    // none; after an undo the next edit brings it in step.
    if (document()->availableRedoSteps() > 0) return;
    if (document()->availableUndoSteps() > 0) {
        applyBlockSpacing(document()->firstBlock(), document()->lastBlock(), true);
    } else {
        // Switching undo off clears the history, which loses nothing here: both the redo and the
        // undo steps were just found to be 0.
        document()->setUndoRedoEnabled(false);
        applyBlockSpacing(document()->firstBlock(), document()->lastBlock(), false);
        document()->setUndoRedoEnabled(true);
    }
}

// Runs after edits, since an image file may turn up later than the line that names it. The search
// stops at the first image found, because one is enough to make the pass over the blocks
// worthwhile.
void NotesEditor::retryMissingImages() {
    if (m_highlighter->missingImages().isEmpty()) return;
    bool found = false;
    for (const QString& name : m_highlighter->missingImages()) {
        if (SnipThumbnails::shared().imageSize(name)) {
            found = true;
            break;
        }
    }
    if (!found) return;
    // An image that appeared: its lines get their room and thumbnails now.
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        // The list of missing images does not tell which block names them, so each block with
        // image syntax is highlighted again to refresh its snips.
        if (b.text().contains(QLatin1String("!["))) m_highlighter->rehighlightBlock(b);
    }
    if (document()->availableRedoSteps() == 0)
        applyBlockSpacing(document()->firstBlock(), document()->lastBlock(), true);
}

// Snip positions are stored relative to their block; adding the block position turns them into
// document positions. The lines come in document order.
QList<SnipLine> NotesEditor::snipLines() const {
    QList<SnipLine> lines;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (const auto* data = static_cast<NotesBlockData*>(b.userData())) {
            for (const auto& s : data->snips)
                lines.append({b.position() + s.start, s.length, s.fileName});
        }
    }
    return lines;
}

// Fits an image into the column and the height limit, keeping its proportions and not enlarging
// it. If the limit were 200, an 800 × 400 image would become 400 × 200, and in a column 300 wide
// 300 × 150. An empty rectangle means there is nothing to draw.
QRectF NotesEditor::thumbnailRect(const QSizeF& imageSize, qreal maxWidth, const QPointF& lineBottomLeft) {
    if (imageSize.width() <= 0 || maxWidth <= thumbnailMinWidth) return {};
    qreal h =
        imageSize.height() > 0 ? qMin<qreal>(imageSize.height(), NotesHighlighter::thumbnailMaxHeight) : 0;
    qreal w = imageSize.height() > 0 ? imageSize.width() * h / imageSize.height() : 0;
    if (w > maxWidth) {
        h = imageSize.height() * maxWidth / imageSize.width();
        w = maxWidth;
    }
    if (w <= 0 || h <= 0) return {};
    return QRectF(lineBottomLeft.x(), lineBottomLeft.y() + thumbnailOffset, w, h);
}

void NotesEditor::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    const qreal margin = document()->documentMargin();
    const qreal maxW = viewport()->width() - 2 * margin;
    if (maxW <= thumbnailMinWidth) return;
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // The painter is moved by the scroll offset and works in document coordinates, so the exposed
    // area is shifted the opposite way to be comparable with the block rectangles.
    const QRectF dirty = QRectF(event->rect()).translated(-offset);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(offset);
    // Thumbnails are requested in device pixels to stay sharp on dense screens; a fractional ratio
    // is rounded, so 1.5 asks for twice the height.
    const int dpr = qMax(1, qRound(devicePixelRatioF()));
    // Only the blocks in the dirty area.
    QTextBlock block = document()->findBlock(cursorForPosition(QPoint(0, event->rect().top())).position());
    if (!block.isValid()) block = document()->firstBlock();
    QColor separator = palette().color(QPalette::Mid);
    for (; block.isValid(); block = block.next()) {
        const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
        // Blocks lie from top to bottom, so the first one below the exposed area ends the loop.
        if (blockRect.top() > dirty.bottom()) break;
        const auto* data = static_cast<NotesBlockData*>(block.userData());
        if (!data || data->snips.isEmpty()) continue;
        for (const auto& s : data->snips) {
            const auto size = SnipThumbnails::shared().imageSize(s.fileName);
            if (!size) continue;
            // The line that holds the end of the snip counts: if the text wraps, the thumbnail
            // goes below its last line.
            const QTextLine line = block.layout()->lineForTextPosition(s.start + s.length);
            if (!line.isValid()) continue;
            const QPointF bottomLeft(margin, blockRect.top() + line.y() + line.height());
            const QRectF rect = thumbnailRect(QSizeF(*size), maxW, bottomLeft);
            if (rect.isEmpty() || !rect.intersects(dirty)) continue;
            const QImage image =
                SnipThumbnails::shared().thumbnail(s.fileName, NotesHighlighter::thumbnailMaxHeight * dpr);
            if (image.isNull()) continue;
            QPainterPath clip;
            clip.addRoundedRect(rect, thumbnailCornerRadius, thumbnailCornerRadius);
            painter.save();
            painter.setClipPath(clip);
            painter.drawImage(rect, image);
            painter.restore();
            painter.setPen(QPen(separator, 1));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel inwards puts the one-pixel outline inside the image edge instead of
            // across it.
            painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), thumbnailCornerRadius,
                                    thumbnailCornerRadius);
        }
    }
}

// Finds the anchor token under a viewport point. The fuzzy hit test returns the nearest text
// position even for a point beside the text, so each candidate token is checked against its
// geometry afterwards.
std::optional<Anchor> NotesEditor::anchorAt(const QPoint& viewportPos) const {
    const QPointF docPos =
        QPointF(viewportPos) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(docPos, Qt::FuzzyHit);
    if (position < 0) return std::nullopt;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || !block.layout()) return std::nullopt;
    const QString text = block.text();
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const QPointF local = docPos - blockRect.topLeft();
    for (auto it = Anchor::tokenRegex().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int start = int(m.capturedStart()), end = int(m.capturedEnd());
        const int inBlock = position - block.position();
        // A cheap filter with one position of slack in front: for a token from 10 to 18, positions
        // 9 to 18 go on to the exact test.
        if (inBlock < start - 1 || inBlock > end) continue;
        // The point must lie on the token's glyphs, not merely nearest to them.
        const QTextLine line = block.layout()->lineForTextPosition(start);
        const QTextLine endLine = block.layout()->lineForTextPosition(end);
        if (!line.isValid() || line.lineNumber() != endLine.lineNumber()) {
            // A token wrapped over two lines: any point between its ends counts.
            if (inBlock < start || inBlock >= end) continue;
        } else {
            const qreal x1 = line.cursorToX(start), x2 = line.cursorToX(end);
            if (local.x() < x1 || local.x() > x2 || local.y() < line.y() ||
                local.y() > line.y() + line.height())
                continue;
        }
        return Anchor::fromMatch(m, text);
    }
    return std::nullopt;
}

void NotesEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        if (const auto anchor = anchorAt(event->position().toPoint())) {
            // The press is not passed on, so following an anchor leaves the text cursor and the
            // selection where they were. Clicks with a modifier keep their usual editing meaning.
            if (m_onAnchor) m_onAnchor(*anchor);
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void NotesEditor::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // Relies on the mouse tracking set in the constructor. With a button held, as when selecting
    // text, the pointer shape is left alone.
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(anchorAt(event->position().toPoint()) ? Qt::PointingHandCursor
                                                                    : Qt::IBeamCursor);
}

// The caller owns the menu. The translate entry is there only with a selection, and is a child of
// the menu so that it goes away with it.
QMenu* NotesEditor::buildContextMenu(const QPoint& viewportPos) {
    QMenu* menu = createStandardContextMenu(viewportPos);
    if (!menu) menu = new QMenu(this);
    trimContextMenu(menu);
    if (!textCursor().hasSelection()) return menu;
    auto* translate = new QAction(QStringLiteral("Translate Selection"), menu);
    connect(translate, &QAction::triggered, this, &NotesEditor::translateSelection);
    // Null when trimming left no entries; the two inserts then append.
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, translate);
    menu->insertSeparator(first);
    return menu;
}

void NotesEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu(event->pos());
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void NotesEditor::translateSelection() {
    AppState::shared().translate(fromRaw(textCursor().selectedText()));
}

void NotesEditor::keyPressEvent(QKeyEvent* event) {
    // Shift+Return would insert a line separator, which the notes do not have: a line break instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers().testFlag(Qt::ShiftModifier)) {
        // Inserting "\n" starts a new block, just as plain Return does. textCursor() is a copy,
        // but the editor's own cursor moves along with the inserted text.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void NotesEditor::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateColors();
}

void NotesEditor::updateColors() {
    if (!m_highlighter) return;
    QColor secondary = palette().color(QPalette::Text);
    secondary.setAlphaF(0.55);
    m_highlighter->setColors(secondary, accentNSColor());
    // The colours are baked into the formats of the highlighted text, so new ones show only after
    // another pass.
    m_highlighter->rehighlight();
}

bool NotesEditor::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void NotesEditor::insertFromMimeData(const QMimeData* source) {
    // Pasted or dropped content arrives as its plain text only.
    if (!source->hasText()) return;
    QString text = source->text();
    // Windows line ends become single breaks, and U+2028 becomes a real break, so that pasted text
    // brings no line separators into the notes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    textCursor().insertText(text);
    ensureCursorVisible();
}
