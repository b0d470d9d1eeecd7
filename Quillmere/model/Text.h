#pragma once

#include <QString>

// Text from outside (page text, selections, recognised text, pasted notes, titles) is made valid
// UTF-16 once, where it enters, so what is shown is what is stored.

// text with every lone surrogate (a high one not followed by a low one, or a low one alone) replaced by
// U+FFFD; anything else, U+FFFF and NUL included, is kept. Returns text itself when it is valid.
QString validUtf16(const QString& text);
bool isValidUtf16(const QString& text);

// The longest start of text that has at most maxUnits UTF-16 units and ends at a grapheme boundary, so
// no surrogate pair, combining sequence or emoji sequence is split. A text that fits is returned whole.
// Correct when text holds at least one unit beyond maxUnits from its source (the unit that decides
// whether the boundary at maxUnits is one).
QString cutAtGrapheme(const QString& text, qsizetype maxUnits);

// Whether cutting text at position at would separate a high surrogate from its low one. Every cut at a
// grapheme boundary checks this too: Qt 6.4's finder reports boundaries inside a pair after some Indic
// letters.
bool splitsSurrogatePair(QStringView text, qsizetype at);
