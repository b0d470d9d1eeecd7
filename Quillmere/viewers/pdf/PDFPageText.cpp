/*
 * Normalises the engine's page text and searches in it. normalize walks the raw text once and
 * notes the raw index of each character it keeps, which lets rawRange translate a range back to
 * engine indices. findPDFText knows only the normalised text, so its hits have to go through
 * rawRange before they are used with the engine.
 */
#include "viewers/pdf/PDFPageText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr char16_t kSoftHyphenMark = 0xFFFE; // PDFium's soft hyphen
constexpr char16_t kSoftHyphen = 0x00AD;

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

PDFPageText PDFPageText::normalize(const QString& raw) {
    PDFPageText out;
    out.text.reserve(raw.size());
    out.rawIndex.reserve(raw.size() + 1);
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw.at(i);
        // U+FFFE is dropped wherever it occurs, but U+00AD only before a line break or at the end
        // of the text. "exam", U+FFFE, "\r\nple" becomes "example", and the p gets rawIndex 7.
        if (c.unicode() == kSoftHyphenMark ||
            (c.unicode() == kSoftHyphen && (i + 1 == n || isLineBreak(raw.at(i + 1))))) {
            // The word goes on after the line break, if PDFium gave one.
            if (i + 1 < n && raw.at(i + 1) == QLatin1Char('\r')) ++i;
            if (i + 1 < n && raw.at(i + 1) == QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('\r')) {
            out.text.append(QLatin1Char('\n'));
            out.rawIndex.append(int(i));
            if (i + 1 < n && raw.at(i + 1) == QLatin1Char('\n')) ++i;
            continue;
        }
        out.text.append(c);
        out.rawIndex.append(int(i));
    }
    out.rawIndex.append(int(n));
    return out;
}

std::pair<int, int> PDFPageText::rawRange(int at, int length) const {
    // An empty or out-of-range request gives the empty range {0, 0}.
    if (at < 0 || length <= 0 || at + length > text.size()) return {0, 0};
    const int start = rawIndex[at];
    // Up to the last character's raw index, plus what that character stands for ("\r\n" is two).
    const int end = rawIndex[at + length - 1] + 1;
    return {start, std::max(end, start)};
}

QString normalizePDFText(const QString& raw) {
    return PDFPageText::normalize(raw).text;
}

QList<std::pair<int, int>> findPDFText(const QString& text, const QString& needle) {
    QList<std::pair<int, int>> out;
    // The needle's words; white space between them matches any white space.
    const QStringList words = needle.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return out;
    const QString& first = words.first();
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(first, from, Qt::CaseInsensitive);
        if (at < 0) break;
        qsizetype end = at + first.size();
        bool ok = true;
        for (qsizetype w = 1; w < words.size() && ok; ++w) {
            qsizetype j = end;
            while (j < n && text.at(j).isSpace())
                ++j;
            const QString& word = words[w];
            // j > end demands at least one white-space character between two words, so the needle
            // "a b" does not match "ab".
            ok = j > end && j + word.size() <= n &&
                 QStringView(text).mid(j, word.size()).compare(word, Qt::CaseInsensitive) == 0;
            end = j + word.size();
        }
        if (ok) {
            out.append({int(at), int(end - at)});
            from = end;
        } else {
            // Only one character is skipped after a failed try, because a match may start right
            // behind it: "a b" fails at index 0 of "aa b" and is found at 1.
            from = at + 1;
        }
    }
    return out;
}
