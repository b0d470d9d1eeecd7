/*
 * Builds the Markdown pieces that go into notes and supplies the patterns that find them again.
 * The functions keep no state: they take text and return new text, and each pattern is compiled
 * once, on first use. The "assets/" form appears in the writer, in the removal and in two
 * patterns, so a change to one must be made in all.
 */
#include "model/NotesFormat.h"

#include <QStringList>

namespace NotesFormat {

namespace {
const QString kFence = QStringLiteral("```");

QString anchorSuffix(const std::optional<Anchor>& anchor) {
    // The separating blank belongs to the suffix, so a line without an anchor gets no trailing
    // space.
    return anchor ? QLatin1Char(' ') + anchor->token() : QString();
}
} // namespace

QString anchorInsertion(const Anchor& anchor) {
    return anchor.token() + QLatin1Char(' ');
}

QString snipImageMarkdown(const QString& fileName) {
    return QStringLiteral("![Snip](assets/") + fileName + QLatin1Char(')');
}

QString snipLine(const QString& notes, const QString& fileName, const std::optional<Anchor>& anchor) {
    QString line;
    if (!notes.isEmpty()) line += QLatin1Char('\n');
    line += snipImageMarkdown(fileName) + anchorSuffix(anchor) + QLatin1Char('\n');
    return line;
}

QString ocrBlock(const QString& text) {
    return QLatin1Char('\n') + kFence + QLatin1Char('\n') + text + QLatin1Char('\n') + kFence +
           QLatin1Char('\n');
}

QString highlightQuote(const QString& text, const std::optional<Anchor>& anchor) {
    QString body = text;
    // A line feed left inside would end the "> " line early, and quoteRegex would match only its
    // first part.
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("\n> ") + body + anchorSuffix(anchor) + QLatin1Char('\n');
}

QString takeawayLine(const QString& date, const QString& takeaway) {
    const QString text = takeaway.trimmed();
    if (text.isEmpty()) return {};
    // The pair must come first. With "\r" tried before it, "a\r\nb" would split into three parts
    // with an empty one in the middle, not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);
    QString line = QStringLiteral("> **Takeaway (") + date + QStringLiteral("):** ") + lines.first();
    // Starts at 1 because the first line already follows the heading. The takeaway "a\n\nb" ends
    // up as "a", ">" and "> b" on three lines.
    for (qsizetype i = 1; i < lines.size(); ++i)
        line += lines[i].isEmpty() ? QStringLiteral("\n>") : QStringLiteral("\n> ") + lines[i];
    return line + QStringLiteral("\n\n");
}

QString prependTakeaway(const QString& notes, const QString& date, const QString& takeaway) {
    return takeawayLine(date, takeaway) + notes;
}

QString removeSnipLines(const QString& notes, const QString& fileName) {
    if (fileName.isEmpty()) return notes;
    // The opening "(assets/" and the closing parenthesis pin down the whole name, so removing
    // "a.png" leaves a line with "(assets/aa.png)" alone.
    const QString needle = QStringLiteral("(assets/") + fileName + QLatin1Char(')');
    QStringList kept;
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        if (!line.contains(needle)) kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

bool isFence(QStringView line) {
    return line.startsWith(kFence);
}

const QRegularExpression& editorSnipLineRegex() {
    // The name may be empty here: "![x]()" matches with an empty group 2, while the preview
    // pattern needs at least one character.
    static const QRegularExpression re(QStringLiteral("!\\[[^\\]\\n]*\\](\\((?:assets/)?([^)\\n]*)\\))"));
    return re;
}

const QRegularExpression& previewSnipLineRegex() {
    static const QRegularExpression re(QStringLiteral("^!\\[[^\\]]*\\]\\(assets/([^)]+)\\)\\s*(.*)$"));
    return re;
}

const QRegularExpression& headingRegex() {
    // One blank that is not a line feed, then at least one character of the same line.
    static const QRegularExpression re(QStringLiteral("^(#{1,3})[^\\S\\n].+$"),
                                       QRegularExpression::MultilineOption);
    return re;
}

const QRegularExpression& boldRegex() {
    // Excluding "*" inside keeps neighbours apart: "**a** b **c**" gives two matches, not one long
    // one.
    static const QRegularExpression re(QStringLiteral("\\*\\*[^*\\n]+\\*\\*"));
    return re;
}

const QRegularExpression& codeRegex() {
    static const QRegularExpression re(QStringLiteral("`[^`\\n]+`"));
    return re;
}

const QRegularExpression& quoteRegex() {
    static const QRegularExpression re(QStringLiteral("^>.*$"), QRegularExpression::MultilineOption);
    return re;
}

} // namespace NotesFormat
