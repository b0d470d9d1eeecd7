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

// One match of a styling pattern in a block: where it is, and for a snip line the hidden path and the
// file name; for a token whether it names an anchor.
struct StyleMatch {
    int start = 0;
    int length = 0;
    int pathStart = 0;
    int pathLength = 0;
    QString fileName;
    bool valid = true;
};

// What the styling pass leaves on a block: its snip lines whose image was found, with the image's size,
// and the text and matches of the pass, from which the next pass restyles only what an edit changed.
class NotesBlockData : public QTextBlockUserData {
public:
    struct Snip {
        int start = 0; // in the block
        int length = 0;
        QString fileName;
        QSize imageSize;
    };
    QList<Snip> snips;
    QString text;
    QList<StyleMatch> bold, code, snipLines, tokens;
};

// Styles the Markdown subset of the notes, one line at a time: headings, bold, inline code, quote lines,
// snip lines (the path hidden when the image exists) and anchor tokens, in that order, a later style
// winning where two set the same property. Every form lies within one line, so restyling the changed
// lines gives what a pass over the whole text would; within a changed line, the patterns are matched
// again only from the edit on, until their matches fall back in step with the last pass.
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
    void makeFormats();

    QFont m_body;
    QTextCharFormat m_headingFormats[3];
    QTextCharFormat m_boldFormat;
    QTextCharFormat m_codeFormat;
    QTextCharFormat m_quoteFormat;
    QTextCharFormat m_snipLineFormat;
    QTextCharFormat m_hiddenFormat;
    QTextCharFormat m_tokenFormat;
    QColor m_secondary;
    QColor m_link;
    QSet<QString> m_missing;
};
