#pragma once

#include <QFont>
#include <QSet>
#include <QSize>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>

// One snip image line of the notes as the last styling pass found it: the match inside its block and the
// file name without "assets/".
struct SnipLine {
    int position = 0; // in the document
    int length = 0;
    QString fileName;
    friend bool operator==(const SnipLine&, const SnipLine&) = default;
};

// What the styling pass leaves on a block: its snip lines whose image was found, and the room reserved
// under it for their thumbnails (0 without one).
class NotesBlockData : public QTextBlockUserData {
public:
    struct Snip {
        int start = 0; // in the block
        int length = 0;
        QString fileName;
    };
    QList<Snip> snips;
    qreal reservedBelow = 0;
};

// Styles the Markdown subset of the notes, one line at a time: headings, bold, inline code, quote lines,
// snip lines (the path hidden when the image exists) and anchor tokens, in that order, a later style
// winning where two set the same property. Every form lies within one line, so restyling the changed
// lines gives what a pass over the whole text would.
class NotesHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    static constexpr int thumbnailMaxHeight = 150;
    static constexpr int thumbnailGap = 12; // reserved beyond the thumbnail's height
    static constexpr qreal lineSpacing = 4;

    NotesHighlighter(QTextDocument* document, const QFont& bodyFont);

    // Names of snip lines whose image could not be read in the last pass; the editor retries them.
    const QSet<QString>& missingImages() const { return m_missing; }
    void setColors(const QColor& secondary, const QColor& link);

protected:
    void highlightBlock(const QString& text) override;

private:
    QFont m_body;
    QColor m_secondary;
    QColor m_link;
    QSet<QString> m_missing;
};
