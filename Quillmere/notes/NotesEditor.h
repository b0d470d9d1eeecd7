#pragma once

#include "model/Anchor.h"
#include "notes/NotesHighlighter.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>

class NotesController;
class Resource;

// The live Markdown notes editor of one resource. Plain text with undo; every change is written into
// Resource.notes and restyled, and reported as typing unless the notes controller is inserting. Changes
// made to the notes elsewhere replace the text (an equal text changes nothing, not even the selection).
// Anchor tokens look like links and jump on click; each snip line with a readable image gets its
// thumbnail drawn in the room reserved under it.
class NotesEditor : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int bodyPixelSize = 14;
    static constexpr int insetX = 12;
    static constexpr int insetY = 14;
    static constexpr qreal thumbnailCornerRadius = 6;
    static constexpr int thumbnailOffset = 4; // below the line
    static constexpr int thumbnailMinWidth = 20;

    NotesEditor(Resource* resource, std::function<void(const Anchor&)> onAnchor,
                std::function<void()> onTyping, QWidget* parent = nullptr);
    NotesEditor(Resource* resource, std::function<void()> onTyping, QWidget* parent = nullptr);
    ~NotesEditor() override;

    // The notes as the editor holds them ("\n" between lines, every other character as typed).
    QString notesText() const;
    // Snip lines with a readable image, as the last pass left them, in text order.
    QList<SnipLine> snipLines() const;
    // Where the thumbnail of an image of imageSize goes under a line whose bottom-left corner is
    // lineBottomLeft, in a column maxWidth wide; empty when none is drawn.
    static QRectF thumbnailRect(const QSizeF& imageSize, qreal maxWidth, const QPointF& lineBottomLeft);
    // The anchor of the token under a point of the viewport, if any.
    std::optional<Anchor> anchorAt(const QPoint& viewportPos) const;
    // The context menu the editor shows at a viewport point (the caller owns it).
    QMenu* buildContextMenu(const QPoint& viewportPos);
    void translateSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void pullFromResource();
    void contentsChanged(int position, int removed, int added);
    // Gives blocks of [first, last] the line spacing and the room their snip lines need; joined into
    // the edit that caused it when join is set.
    void applyBlockSpacing(const QTextBlock& first, const QTextBlock& last, bool join);
    void retryMissingImages();
    // The room under a block for the thumbnails of its snip lines as drawn at the current width.
    qreal reservedBelow(const NotesBlockData* data) const;
    void updateColors();

    QPointer<Resource> m_resource;
    std::function<void(const Anchor&)> m_onAnchor;
    std::function<void()> m_onTyping;
    NotesHighlighter* m_highlighter = nullptr;
    bool m_pulling = false;
    bool m_spacing = false;
    bool m_writing = false; // the notes being written from here come back as a change
    int m_spacingWidth = -1; // the viewport width the snip lines' room was last measured for
};
