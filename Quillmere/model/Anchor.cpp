/*
 * Converts a position in a resource between its forms: a stored kind and number, a label such as
 * "p.5", a link, and a token found in notes. Links are built from kindName() and
 * shortestNumberText(); reading one back goes through parseCNumber() into fromStored(), which also
 * takes stored pairs. Labels are cut to whole seconds or rounded to whole percents, so a token can
 * lose precision that a link keeps. Input that cannot be read gives no anchor.
 */
#include "model/Anchor.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

constexpr double twoPow63 = 9223372036854775808.0;
constexpr double twoPow54 = 18014398509481984.0;

// The double fits a signed 64-bit integer once cut towards zero.
bool fitsInt64(double truncated) {
    // The upper bound is strict because the largest qint64, 2^63 - 1, has no exact double, and
    // 2^63 itself would overflow the cast. NaN fails both comparisons.
    return truncated >= -twoPow63 && truncated < twoPow63;
}

// Made once and kept for the process, so that parseCNumber() reads "0.25" with a point even where
// the program's locale uses a decimal comma.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

} // namespace

QString Anchor::kindName() const {
    switch (m_kind) {
    case Kind::page:
        return QStringLiteral("page");
    case Kind::time:
        return QStringLiteral("time");
    case Kind::scroll:
        return QStringLiteral("scroll");
    }
    return {};
}

// An empty or unknown kind gives no anchor, so the pair written for a missing anchor reads back as
// missing.
std::optional<Anchor> Anchor::fromStored(const QString& kind, double value) {
    if (kind == QLatin1String("page")) {
        if (!std::isfinite(value)) return std::nullopt;
        // A page is cut towards zero, so 4.9 gives index 4. The range test must come before the
        // cast, which is undefined for values that do not fit.
        const double cut = std::trunc(value);
        if (!fitsInt64(cut)) return std::nullopt;
        return page(static_cast<qint64>(cut));
    }
    if (kind == QLatin1String("time")) return time(value);
    if (kind == QLatin1String("scroll")) return scroll(value);
    return std::nullopt;
}

QString Anchor::storedKind(const std::optional<Anchor>& anchor) {
    return anchor ? anchor->kindName() : QString();
}

double Anchor::storedValue(const std::optional<Anchor>& anchor) {
    return anchor ? anchor->value() : 0.0;
}

QString formatTimestamp(double seconds) {
    // The negated comparison catches NaN as well as negative numbers.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return QStringLiteral("0:00");
    const double whole = std::trunc(seconds);
    if (whole < 3600) {
        // 83.9 is cut to 83 and prints as "1:23"; hours appear from 3600 on, so 3723 prints as
        // "1:02:03".
        const int n = static_cast<int>(whole);
        return QString::asprintf("%d:%02d", n / 60, n % 60);
    }
    if (whole < twoPow63) {
        const qint64 n = static_cast<qint64>(whole);
        return QStringLiteral("%1:%2:%3")
            .arg(n / 3600)
            .arg((n % 3600) / 60, 2, 10, QLatin1Char('0'))
            .arg(n % 60, 2, 10, QLatin1Char('0'));
    }
    // Beyond 64 bits every double is a whole number and fmod is exact; the hours print in full.
    const double secs = std::fmod(whole, 60.0);
    const double mins = std::fmod(whole, 3600.0) - secs;
    // Taking the remainder off first leaves a multiple of 3600, so the quotient is a whole number
    // of hours.
    const double hours = (whole - std::fmod(whole, 3600.0)) / 3600.0;
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(hours, 'f', 0))
        .arg(int(mins / 60), 2, 10, QLatin1Char('0'))
        .arg(int(secs), 2, 10, QLatin1Char('0'));
}

QString Anchor::label() const {
    switch (m_kind) {
    case Kind::page:
        // The 1-based number; computed unsigned so the largest index cannot overflow.
        if (m_page >= 0) return QStringLiteral("p.") + QString::number(quint64(m_page) + 1);
        // A negative index cannot overflow in signed arithmetic; -1 gives "p.0".
        return QStringLiteral("p.") + QString::number(m_page + 1);
    case Kind::time:
        return formatTimestamp(m_number);
    case Kind::scroll: {
        const double percent = std::round(m_number * 100.0) + 0.0; // + 0.0 turns -0 into 0
        if (!std::isfinite(percent)) return QStringLiteral("0%");
        return QString::number(percent, 'f', 0) + QLatin1Char('%');
    }
    }
    return {};
}

QString shortestNumberText(double value) {
    char buf[64];
    // Whole numbers up to 2^54 print all their digits (the plain shortest form would give 1e+06);
    // everything else prints in the shortest form, in exponent notation where that is shorter.
    const bool wholeInRange = std::trunc(value) == value && std::abs(value) <= twoPow54;
    const auto result = wholeInRange ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                                     : std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, int(result.ptr - buf));
    bool plainInteger = !text.isEmpty();
    for (QChar c : text) {
        if (!(c.isDigit() || c == QLatin1Char('-'))) plainInteger = false;
    }
    // 4 becomes "4.0", while "0.25" and "1e+300" hold characters other than digits and stay as
    // they are.
    if (plainInteger) text += QStringLiteral(".0");
    return text;
}

QString Anchor::urlText() const {
    return QStringLiteral("quillmere://anchor/") + kindName() + QLatin1Char('/') +
           shortestNumberText(value());
}

QUrl Anchor::url() const {
    return QUrl(urlText());
}

std::optional<double> parseCNumber(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const QChar first = text.front();
    // strtod would skip leading white space without a sign of it, so it is refused beforehand.
    if (first == QLatin1Char(' ') || first == QLatin1Char('\t') || first == QLatin1Char('\n') ||
        first == QLatin1Char('\v') || first == QLatin1Char('\f') || first == QLatin1Char('\r'))
        return std::nullopt;
    // A NUL would end the C string early, and characters outside Latin-1 would not survive the
    // conversion to bytes.
    for (QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 0x7f) return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    char* end = nullptr;
    const double v = strtod_l(bytes.constData(), &end, cLocale());
    // strtod stops at the first character it cannot use, so "12x" ends one short and is refused.
    // Text without a number leaves end at the start and is refused too.
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return v;
}

std::optional<Anchor> Anchor::fromUrl(const QString& linkText) {
    static const QRegularExpression shape(QStringLiteral("^([^:/?#]+)://([^/?#]*)([^?#]*)"));
    const auto m = shape.match(linkText);
    if (!m.hasMatch()) return std::nullopt;
    if (m.captured(1) != QLatin1String("quillmere") || m.captured(2) != QLatin1String("anchor"))
        return std::nullopt;
    // QUrl serves only as a validity check here; the parts themselves come from the captures,
    // which keep their case.
    if (!QUrl(linkText).isValid()) return std::nullopt;
    QStringList parts;
    for (const QString& piece : m.captured(3).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(piece.toUtf8()));
    if (parts.size() != 2) return std::nullopt;
    const auto number = parseCNumber(parts[1]);
    if (!number) return std::nullopt;
    return fromStored(parts[0], *number);
}

const QRegularExpression& Anchor::tokenRegex() {
    // Group 1 is the page number, group 2 the time with optional hours, group 3 the percent.
    // fromMatch() depends on this numbering.
    static const QRegularExpression expr(
        QStringLiteral(R"(\[(?:p\.(\d+)|((?:\d+:)?\d{1,2}:\d{2})|(\d{1,3})%)\])"));
    return expr;
}

// The match must have been made on this same text, because only its offsets are used to cut the
// groups out.
std::optional<Anchor> Anchor::fromMatch(const QRegularExpressionMatch& match, QStringView text) {
    auto group = [&](int n) -> std::optional<QStringView> {
        const qsizetype start = match.capturedStart(n);
        const qsizetype length = match.capturedLength(n);
        // A group that took no part in the match has start -1.
        if (start < 0 || start + length > text.size()) return std::nullopt;
        return text.mid(start, length);
    };
    if (const auto g = group(1)) {
        bool ok = false;
        const qint64 n = g->toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        // Labels count from 1, so "p.5" gives index 4; "p.0" and "p.1" both give 0.
        return page(n - 1 < 1 ? 0 : n - 1);
    }
    if (const auto g = group(2)) {
        double value = 0;
        for (QStringView piece : g->split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            // Each piece multiplies the sum so far by 60: "1:02:03" goes through 1 and 62 to 3723
            // seconds.
            if (const auto v = parseCNumber(piece)) value = value * 60 + *v;
        }
        return time(value);
    }
    if (const auto g = group(3)) {
        const auto p = parseCNumber(*g);
        if (!p) return std::nullopt;
        // Three digits allow up to 999, so "250%" is held at 1.0.
        return scroll(std::min(*p / 100.0, 1.0));
    }
    return std::nullopt;
}

// Compares only the payload that belongs to the kind. NaN equals nothing, so an anchor holding it
// differs even from itself.
bool operator==(const Anchor& a, const Anchor& b) {
    if (a.m_kind != b.m_kind) return false;
    if (a.m_kind == Anchor::Kind::page) return a.m_page == b.m_page;
    return a.m_number == b.m_number;
}

// Hashes the same payload that operator== compares, since equal anchors must have equal hashes.
size_t qHash(const Anchor& a, size_t seed) {
    if (a.kind() == Anchor::Kind::page) return qHashMulti(seed, int(a.kind()), a.pageIndex());
    const double v = a.value() == 0 ? 0.0 : a.value(); // 0 and -0 hash alike
    return qHashMulti(seed, int(a.kind()), v);
}
