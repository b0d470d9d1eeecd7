#pragma once

#include "model/Anchor.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>

// The line forms the application itself writes into a resource's notes, and the patterns its readers
// (the editor, the preview, the export, the snip removal) recognise them by. Each form is written here
// and nowhere else; readers and writers depend on them character for character.
namespace NotesFormat {

// "[label] ": the anchor token and one space, as the anchor command inserts it.
QString anchorInsertion(const Anchor& anchor);

// "![Snip](assets/<fileName>)": the image part of a snip line.
QString snipImageMarkdown(const QString& fileName);
// The snip line for notes that currently read `notes`: a leading "\n" unless they are empty, the image,
// " [label]" when there is an anchor, and "\n".
QString snipLine(const QString& notes, const QString& fileName, const std::optional<Anchor>& anchor);

// "\n```\n" + text + "\n```\n": a snip's recognised text as a fenced block, the text unchanged.
QString ocrBlock(const QString& text);

// "\n> " + text with every "\n" as " " + " [label]" when there is an anchor + "\n".
QString highlightQuote(const QString& text, const std::optional<Anchor>& anchor);

// "> **Takeaway (<date>):** " + the trimmed takeaway + "\n\n"; empty when the trimmed takeaway is empty.
// date is the session's start date as the reader's locale writes it ("Mar 5, 2026"). Inner line breaks
// stay; each later line is continued as "> " (a blank one as ">") so the whole takeaway stays one quote.
QString takeawayLine(const QString& date, const QString& takeaway);
// The takeaway line put before the existing notes; the notes unchanged when the takeaway is empty.
QString prependTakeaway(const QString& notes, const QString& date, const QString& takeaway);

// The notes without every line that contains "(assets/<fileName>)"; lines are split on "\n" and the rest
// joined with "\n". An empty file name removes nothing.
QString removeSnipLines(const QString& notes, const QString& fileName);

// A line that starts with three backticks (anything after them is ignored).
bool isFence(QStringView line);

// Snip lines as the editor sees them, anywhere in a line: "![", alt text, "](", optional "assets/", the
// file name, ")". Group 1 is the parenthesised path, group 2 the file name.
const QRegularExpression& editorSnipLineRegex();
// Snip lines as the preview and the export see them, applied to a line trimmed of spaces and tabs:
// group 1 the non-empty file name after "assets/", group 2 the caption (the rest of the line).
const QRegularExpression& previewSnipLineRegex();

// The editor's other line forms, matched against the raw text (headings and quotes only at the start
// of a line; a heading never reaches past its own line).
const QRegularExpression& headingRegex(); // group 1: the one to three "#"
const QRegularExpression& boldRegex();
const QRegularExpression& codeRegex();
const QRegularExpression& quoteRegex();

} // namespace NotesFormat
