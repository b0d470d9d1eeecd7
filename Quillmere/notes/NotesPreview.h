#pragma once

#include "model/Anchor.h"
#include "notes/InlineMarkdown.h"

#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QString>

#include <functional>

class QVBoxLayout;

// The read-only rendering of a resource's notes: one widget per line-level block, inline Markdown in
// each, anchor tokens as links that call onAnchor, every other link through AppState::openLink.
// Holds no state beyond the text: every setText parses and builds again and reads the snip images anew.
class NotesPreview : public QScrollArea {
    Q_OBJECT
public:
    struct Block {
        enum Kind { heading, bullet, quote, code, image, paragraph, spacer };
        Kind kind = paragraph;
        int level = 0;   // heading: 1 to 3
        QString text;    // heading, bullet, quote, code, paragraph; image: the file name
        QString caption; // image
        friend bool operator==(const Block&, const Block&) = default;
    };

    NotesPreview(const QString& text, std::function<void(const Anchor&)> onAnchor, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    static const QRegularExpression& imageLineRegex();
    static QList<Block> blocks(const QString& text);
    // The runs shown for a block's text: inline Markdown in which each anchor token as typed (not
    // escaped, not in a code span, not directly followed by "(") is a link to its anchor, as if written
    // out as one.
    static QList<InlineRun> inlineText(const QString& text);
    QWidget* view(const Block& block);
    // Anchor links go to onAnchor, everything else to AppState::openLink; always handled.
    bool handleLink(const QString& link);

    // The widget that shows the blocks: one child widget per block in order (for long notes, per block
    // near the visible part).
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* inlineLabel(const QString& text, QWidget* parent);

    QString m_text;
    std::function<void(const Anchor&)> m_onAnchor;
    QPointer<QWidget> m_content;
};
