/*
 * Checks, repairs and cuts UTF-16 text without parting a surrogate pair. Checking and repairing
 * walk the units with the same pairing test, while the cut confirms each boundary the finder
 * reports with splitsSurrogatePair.
 */
#include "model/Text.h"

#include <QTextBoundaryFinder>

bool isValidUtf16(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

QString validUtf16(const QString& text) {
    if (isValidUtf16(text)) return text;
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // One unit replaces one unit, so n stays right and later positions do not shift: "a", a
        // lone high surrogate, "b" keeps size 3.
        out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool splitsSurrogatePair(QStringView text, qsizetype at) {
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

QString cutAtGrapheme(const QString& text, qsizetype maxUnits) {
    if (text.size() <= maxUnits) return text;
    if (maxUnits <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(int(maxUnits));
    if (finder.isAtBoundary() && !splitsSurrogatePair(text, maxUnits)) return text.left(maxUnits);
    qsizetype before = finder.toPreviousBoundary();
    // A first grapheme longer than maxUnits leads back to 0, or to -1 when no boundary is left;
    // both give an empty string.
    while (before > 0 && splitsSurrogatePair(text, before))
        before = finder.toPreviousBoundary();
    return before > 0 ? text.left(before) : QString();
}
