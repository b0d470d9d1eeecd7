#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// One run of rendered inline Markdown: plain text with its styles and, for a link, its target.
struct InlineRun {
    enum Style { Plain = 0, Emphasis = 1, Strong = 2, Code = 4 };
    QString text;
    int style = Plain;
    QString href; // not empty: the run is (part of) a link
    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

enum class InlineAnchors { Text, Links };

// Inline Markdown of one line, and nothing else: code spans, emphasis and strong emphasis with "*" and
// "_", inline links "[text](target "title")", autolinks "<scheme:…>" and "<name@host>", backslash
// escapes and character references ("&amp;", "&#8212;", "&#x2014;"; an unknown one stays as typed). No
// block syntax, no reference links, no raw HTML (shown as typed); white space stays as written. Image
// syntax "![alt](src)" shows its alt text and loads nothing. With InlineAnchors::Links, anchor tokens
// as typed (not escaped, not in code, not followed by "(") are links to their anchor, labelled
// canonically. Adjacent runs of equal style and target are merged. Time is linear in the line.
QList<InlineRun> parseInlineMarkdown(QStringView text, InlineAnchors anchors = InlineAnchors::Text);

// The runs as Qt rich text for a label: every text run and every target HTML-escaped, white space kept,
// links in linkColor without underline, code spans in the fixed-pitch font.
QString inlineRunsHtml(const QList<InlineRun>& runs, const QString& linkColor);
