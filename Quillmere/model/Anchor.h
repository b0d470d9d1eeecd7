#pragma once

#include <QMetaType>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <optional>

// A position inside a study resource: a 0-based page, a time in seconds, or a scroll fraction.
class Anchor {
public:
    enum class Kind { page, time, scroll };

    static Anchor page(qint64 index) { return Anchor(Kind::page, index, 0); }
    static Anchor time(double seconds) { return Anchor(Kind::time, 0, seconds); }
    static Anchor scroll(double fraction) { return Anchor(Kind::scroll, 0, fraction); }

    Kind kind() const { return m_kind; }
    qint64 pageIndex() const { return m_page; }
    // The payload as a double (a page index converted).
    double value() const { return m_kind == Kind::page ? double(m_page) : m_number; }
    QString kindName() const;

    // The stored pair: ("page", 4), ("time", 83), ("scroll", 0.25); no anchor is ("", 0).
    static std::optional<Anchor> fromStored(const QString& kind, double value);
    static QString storedKind(const std::optional<Anchor>& anchor);
    static double storedValue(const std::optional<Anchor>& anchor);

    QString label() const;
    QString token() const { return QLatin1Char('[') + label() + QLatin1Char(']'); }

    // quillmere://anchor/<kind>/<number>, with the shortest number text that reads back exactly.
    QString urlText() const;
    QUrl url() const;
    // Reads the link text as written (QUrl would lower-case the scheme and host).
    static std::optional<Anchor> fromUrl(const QString& linkText);

    // The shared notes-token expression; \d matches ASCII digits only, deliberately, so a token is
    // always something the number readers below understand.
    static const QRegularExpression& tokenRegex();
    static std::optional<Anchor> fromMatch(const QRegularExpressionMatch& match, QStringView text);

    friend bool operator==(const Anchor& a, const Anchor& b);

private:
    Anchor(Kind kind, qint64 page, double number) : m_kind(kind), m_page(page), m_number(number) {}

    Kind m_kind;
    qint64 m_page;
    double m_number;
};

size_t qHash(const Anchor& a, size_t seed = 0);

Q_DECLARE_METATYPE(Anchor)

// Seconds as m:ss or h:mm:ss; negative and non-finite times read "0:00".
QString formatTimestamp(double seconds);

// Locale-independent number reading as the C library's strtod does it in the C locale, over the whole
// text; a leading blank or trailing characters refuse.
std::optional<double> parseCNumber(QStringView text);
// Shortest text that reads back as the same double; whole numbers keep ".0".
QString shortestNumberText(double value);
