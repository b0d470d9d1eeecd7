// labels: unit
#include "model/Anchor.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
// Unlike the maximum, this value is a power of two and converts to double exactly.
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
// Up to this size every whole number has an exact double; beyond it, neighbouring page numbers can
// fall together.
constexpr double twoPow53 = 9007199254740992.0;
// One more than int64Max. It is exact as a double while int64Max is not, so range checks have to
// compare against this bound.
constexpr double twoPow63 = 9223372036854775808.0;

// Uses the fewest digits that read back to the same double, so comparing texts is as strict as
// comparing values. QString::number ignores the locale, and infinity comes out as "inf".
QString number(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// "page 2", "time 83.5", "scroll 0.25" or "none".
QString describe(const std::optional<Anchor>& a) {
    if (!a) return QStringLiteral("none");
    // Page numbers are printed as integers and not through value(), because a double would round
    // large ones such as 9223372036854775806.
    switch (a->kind()) {
    case Anchor::Kind::page:
        return QStringLiteral("page ") + QString::number(a->pageIndex());
    case Anchor::Kind::time:
        return QStringLiteral("time ") + number(a->value());
    case Anchor::Kind::scroll:
        return QStringLiteral("scroll ") + number(a->value());
    }
    return {};
}

// The first token in text parsed; "no token" when the expression finds none.
QString describeToken(const QString& text) {
    const auto m = Anchor::tokenRegex().match(text);
    if (!m.hasMatch()) return QStringLiteral("no token");
    return describe(Anchor::fromMatch(m, text));
}

// Unlike describeToken, this folds both failures into nullopt, for tests that need the numeric
// value.
std::optional<Anchor> parseToken(const QString& text) {
    const auto m = Anchor::tokenRegex().match(text);
    if (!m.hasMatch()) return std::nullopt;
    return Anchor::fromMatch(m, text);
}

// Label "h:mm:ss" back to seconds, checking its shape; NaN when the shape is wrong.
double secondsOfLongLabel(const QString& label) {
    static const QRegularExpression shape(QStringLiteral("^([0-9]+):([0-5][0-9]):([0-5][0-9])$"));
    const auto m = shape.match(label);
    // NaN makes any comparison in closeRelative false, so a label of the wrong shape fails the
    // test without a separate check.
    if (!m.hasMatch()) return kNaN;
    // The hours are read as a double because labels in hugeLabels have far more digits than a
    // 64-bit integer holds.
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
}

// The tolerance grows with the values, since an absolute one would mean nothing near 1e300. Two
// zeros count as close; a NaN on either side does not, and neither do two equal infinities, whose
// difference is NaN.
bool closeRelative(double a, double b) {
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

class TestAnchor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Stored kinds are matched exactly, so another case, padding or an unknown word gives none.
    // Page values are cut to whole numbers and must be finite and fit in 64 bits; time and scroll
    // values pass unchanged, even negative or above 1.
    void fromStored_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page 4") << "page" << 4.0 << "page 4";
        QTest::newRow("page 2.9 cuts") << "page" << 2.9 << "page 2";
        // Cutting goes toward zero: -1.5 gives -1, where rounding down would give -2.
        QTest::newRow("page -1.5 cuts to zero") << "page" << -1.5 << "page -1";
        QTest::newRow("page nan") << "page" << kNaN << "none";
        QTest::newRow("page inf") << "page" << kInf << "none";
        QTest::newRow("page -inf") << "page" << -kInf << "none";
        QTest::newRow("page 1e300") << "page" << 1e300 << "none";
        // The first double too large for qint64. Converting it anyway would be undefined
        // behaviour, so the range has to be checked before the cast.
        QTest::newRow("page 2^63") << "page" << twoPow63 << "none";
        // Doubles just below 2^63 are 1024 apart, so the largest accepted page is
        // 9223372036854775808 - 1024 = 9223372036854774784.
        QTest::newRow("page below 2^63")
            << "page" << std::nextafter(twoPow63, 0.0) << "page 9223372036854774784";
        // The range is not symmetric: -2^63 is itself a valid qint64 and is accepted, while the
        // next double below it is refused.
        QTest::newRow("page -2^63") << "page" << -twoPow63 << "page -9223372036854775808";
        QTest::newRow("page below -2^63") << "page" << std::nextafter(-twoPow63, -kInf) << "none";
        QTest::newRow("time -3") << "time" << -3.0 << "time -3";
        QTest::newRow("time 83.5") << "time" << 83.5 << "time 83.5";
        QTest::newRow("scroll 1.5") << "scroll" << 1.5 << "scroll 1.5";
        QTest::newRow("Page") << "Page" << 1.0 << "none";
        QTest::newRow("empty") << "" << 0.0 << "none";
        QTest::newRow("padded") << " page" << 1.0 << "none";
        QTest::newRow("note") << "note" << 1.0 << "none";
    }
    void fromStored() {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(describe(Anchor::fromStored(kind, value)), expected);
    }

    void storedForm() {
        QCOMPARE(Anchor::storedKind(Anchor::page(4)), QStringLiteral("page"));
        QCOMPARE(Anchor::storedValue(Anchor::page(4)), 4.0);
        QCOMPARE(Anchor::storedKind(Anchor::scroll(0.25)), QStringLiteral("scroll"));
        QCOMPARE(Anchor::storedValue(Anchor::time(83)), 83.0);
        // A missing anchor is stored as an empty kind with 0, the pair that fromStored turns back
        // into none.
        QCOMPARE(Anchor::storedKind(std::nullopt), QString());
        QCOMPARE(Anchor::storedValue(std::nullopt), 0.0);
    }

    void equalityAndHashFollowKindAndValue() {
        // The two zeros compare equal although their bits differ, so hashing the raw bits would
        // break the rule that equal keys have equal hashes.
        QVERIFY(Anchor::time(0) == Anchor::time(-0.0));
        QCOMPARE(qHash(Anchor::time(0)), qHash(Anchor::time(-0.0)));
        QCOMPARE(qHash(Anchor::scroll(0)), qHash(Anchor::scroll(-0.0)));
        // NaN keeps its usual meaning: an anchor holding it is not equal even to another one built
        // the same way.
        QVERIFY(!(Anchor::time(kNaN) == Anchor::time(kNaN)));
        // The kind takes part in the comparison, so the same number under two kinds gives two
        // different anchors.
        QVERIFY(!(Anchor::page(1) == Anchor::time(1)));
        QVERIFY(!(Anchor::time(1) == Anchor::scroll(1)));
        QVERIFY(Anchor::page(3) == Anchor::page(3));
    }

    // Page indexes count from 0 and labels from 1. Times are cut to whole seconds, and hours
    // appear from 3600 on. Scroll fractions become whole percentages.
    void labelAndTokenShowEachKind_data() {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QString>("label");
        QTest::newRow("page 0") << Anchor::page(0) << "p.1";
        QTest::newRow("page 11") << Anchor::page(11) << "p.12";
        QTest::newRow("page -1") << Anchor::page(-1) << "p.0";
        QTest::newRow("page -3") << Anchor::page(-3) << "p.-2";
        // Adding 1 to the largest index gives 2^63, which no longer fits in qint64, so the label
        // cannot come from plain signed addition.
        QTest::newRow("page max") << Anchor::page(int64Max) << "p.9223372036854775808";
        QTest::newRow("page min") << Anchor::page(int64Min) << "p.-9223372036854775807";
        // Seconds are cut, not rounded: rounding 59.9 would show 1:00, and 3599.99 would jump to
        // an hour.
        QTest::newRow("time 59.9") << Anchor::time(59.9) << "0:59";
        QTest::newRow("time 3599.99") << Anchor::time(3599.99) << "59:59";
        QTest::newRow("time 3600") << Anchor::time(3600) << "1:00:00";
        QTest::newRow("time 36000") << Anchor::time(36000) << "10:00:00";
        // Negative, NaN and infinite times all show 0:00.
        QTest::newRow("time -5") << Anchor::time(-5) << "0:00";
        QTest::newRow("time nan") << Anchor::time(kNaN) << "0:00";
        QTest::newRow("time inf") << Anchor::time(kInf) << "0:00";
        // Halves round up: 0.125 is 12.5 percent and shows 13%, while 0.124 is 12.4 and shows 12%.
        QTest::newRow("scroll 0.125") << Anchor::scroll(0.125) << "13%";
        QTest::newRow("scroll 0.124") << Anchor::scroll(0.124) << "12%";
        QTest::newRow("scroll 0.005") << Anchor::scroll(0.005) << "1%";
        QTest::newRow("scroll 0") << Anchor::scroll(0) << "0%";
        // -0.1 percent rounds to zero and must not show a minus sign.
        QTest::newRow("scroll -0.001") << Anchor::scroll(-0.001) << "0%";
        QTest::newRow("scroll 1") << Anchor::scroll(1) << "100%";
    }
    void labelAndTokenShowEachKind() {
        QFETCH(Anchor, anchor);
        QFETCH(QString, label);
        QCOMPARE(anchor.label(), label);
        // The token is the label in square brackets, so one column of expected text covers both.
        QCOMPARE(anchor.token(), QLatin1Char('[') + label + QLatin1Char(']'));
    }

    // Minutes carry a leading zero only when hours are shown: 65 gives 1:05, while 3723 = 3600 + 2
    // * 60 + 3 gives 1:02:03.
    void formatTimestamp_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0:00";
        QTest::newRow("-0") << -0.0 << "0:00";
        QTest::newRow("7") << 7.0 << "0:07";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("3599") << 3599.0 << "59:59";
        QTest::newRow("3723") << 3723.0 << "1:02:03";
        QTest::newRow("359999") << 359999.0 << "99:59:59";
        // Hours are not limited to two digits: 2777777 hours are 9999997200 seconds, and the
        // remaining 2800 seconds make 46:40.
        QTest::newRow("1e10") << 1e10 << "2777777:46:40";
        QTest::newRow("-0.5") << -0.5 << "0:00";
        QTest::newRow("-inf") << -kInf << "0:00";
    }
    void formatTimestamp() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The leading :: is needed because this test slot has the same name and hides the free
        // function inside the class.
        QCOMPARE(::formatTimestamp(seconds), text);
    }

    // Times beyond 64-bit whole seconds and non-finite fractions still get a defined label.
    void hugeLabels() {
        // 2^63 seconds are 2562047788015215 full hours and 1808 seconds, that is 30:08. The next
        // lower double is 1024 seconds less, which leaves 784 seconds, or 13:04.
        QCOMPARE(Anchor::time(twoPow63).label(), QStringLiteral("2562047788015215:30:08"));
        QCOMPARE(Anchor::time(std::nextafter(twoPow63, 0.0)).label(),
                 QStringLiteral("2562047788015215:13:04"));

        // Twenty digits of hours cannot pass through a 64-bit integer, yet the token must still
        // parse, to about 3.6e23 seconds.
        const QString hand = QStringLiteral("[99999999999999999999:00:00]");
        const auto typed = parseToken(hand);
        QVERIFY(typed);
        QCOMPARE(typed->kind(), Anchor::Kind::time);
        QVERIFY(typed->value() > twoPow63);
        for (double seconds : {typed->value(), 1e300, std::numeric_limits<double>::max()}) {
            const QString label = Anchor::time(seconds).label();
            const double back = secondsOfLongLabel(label);
            // The digits of such labels are not fixed here; it is enough that the label keeps its
            // shape and reads back to nearly the same number.
            QVERIFY2(closeRelative(back, seconds), qPrintable(label));
            // The label's token reads back to about the same time.
            const auto reparsed = parseToken(Anchor::time(seconds).token());
            QVERIFY(reparsed);
            QVERIFY2(closeRelative(reparsed->value(), seconds), qPrintable(label));
        }

        // The label must be plain digits with a percent sign; an exponent, "inf" or "nan" would
        // not match.
        static const QRegularExpression percent(QStringLiteral("^-?[0-9]+%$"));
        const QString big = Anchor::scroll(1e300).label();
        QVERIFY2(percent.match(big).hasMatch(), qPrintable(big));
        QCOMPARE(big.size(), 303 + 1); // 1e302 in full, then "%"
        // For non-finite fractions only the shape of the label is checked, not which percentage it
        // shows.
        for (double f : {kInf, -kInf, kNaN}) {
            const QString label = Anchor::scroll(f).label();
            QVERIFY2(percent.match(label).hasMatch(), qPrintable(label));
        }
    }

    // Links write the number in its shortest exact form, with ".0" added to whole numbers. Large
    // and tiny values switch to an exponent of at least two digits: 1e15 is written in full, 1e17
    // as 1e+17 and 1e-7 as 1e-07.
    void linksRoundTrip_data() {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QString>("link"); // empty: only the round trip is checked
        QTest::newRow("page 2") << Anchor::page(2) << "quillmere://anchor/page/2.0";
        QTest::newRow("page 0") << Anchor::page(0) << "quillmere://anchor/page/0.0";
        QTest::newRow("page -1") << Anchor::page(-1) << "quillmere://anchor/page/-1.0";
        QTest::newRow("page 1000000") << Anchor::page(1000000) << "quillmere://anchor/page/1000000.0";
        // Page numbers travel through the link as doubles, and 2^53 is the end of the range in
        // which each whole number survives that.
        QTest::newRow("page 2^53") << Anchor::page(qint64(twoPow53))
                                   << "quillmere://anchor/page/9007199254740992.0";
        QTest::newRow("page -2^53") << Anchor::page(-qint64(twoPow53))
                                    << "quillmere://anchor/page/-9007199254740992.0";
        QTest::newRow("time 83.5") << Anchor::time(83.5) << "quillmere://anchor/time/83.5";
        QTest::newRow("time 3600") << Anchor::time(3600) << "quillmere://anchor/time/3600.0";
        QTest::newRow("time 1e15") << Anchor::time(1e15) << "quillmere://anchor/time/1000000000000000.0";
        QTest::newRow("time 1e17") << Anchor::time(1e17) << "quillmere://anchor/time/1e+17";
        QTest::newRow("time third") << Anchor::time(1.0 / 3) << "";
        QTest::newRow("time 1e-7") << Anchor::time(1e-7) << "quillmere://anchor/time/1e-07";
        QTest::newRow("time 1e300") << Anchor::time(1e300) << "quillmere://anchor/time/1e+300";
        // The smallest and largest positive doubles are where a loss of digits or range would show
        // first; the round trip must be exact for them too.
        QTest::newRow("time min denormal") << Anchor::time(std::numeric_limits<double>::denorm_min()) << "";
        QTest::newRow("time max") << Anchor::time(std::numeric_limits<double>::max()) << "";
        QTest::newRow("time -0") << Anchor::time(-0.0) << "quillmere://anchor/time/-0.0";
        QTest::newRow("scroll 0.25") << Anchor::scroll(0.25) << "quillmere://anchor/scroll/0.25";
        QTest::newRow("scroll 0.1") << Anchor::scroll(0.1) << "quillmere://anchor/scroll/0.1";
    }
    void linksRoundTrip() {
        QFETCH(Anchor, anchor);
        QFETCH(QString, link);
        const QString text = anchor.urlText();
        if (!link.isEmpty()) QCOMPARE(text, link);
        // The number needs no encoding, so QUrl keeps the text as it is.
        QCOMPARE(anchor.url().toString(QUrl::FullyEncoded), text);
        const auto back = Anchor::fromUrl(text);
        QVERIFY2(back, qPrintable(text));
        QVERIFY2(*back == anchor, qPrintable(text));
        // Equality treats 0 and -0 as the same, so the sign needs a check of its own for the "time
        // -0" row.
        QCOMPARE(std::signbit(back->value()), std::signbit(anchor.value()));
    }

    // The text must have exactly the scheme, host, kind and number expected. The number may be
    // signed, hexadecimal or have an exponent, but nothing may surround it, and the page limits
    // are those of fromStored.
    void linkParsing_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page 2.9") << "quillmere://anchor/page/2.9"
                                  << "page 2";
        QTest::newRow("page -1") << "quillmere://anchor/page/-1"
                                 << "page -1";
        QTest::newRow("time +5") << "quillmere://anchor/time/+5"
                                 << "time 5";
        // Hexadecimal is read as a number: 0x10 is 16.
        QTest::newRow("time 0x10") << "quillmere://anchor/time/0x10"
                                   << "time 16";
        QTest::newRow("time 1e3") << "quillmere://anchor/time/1e3"
                                  << "time 1000";
        // Infinity is accepted for a time but refused for a page, which has to become a whole
        // number.
        QTest::newRow("time Infinity") << "quillmere://anchor/time/Infinity"
                                       << "time inf";
        QTest::newRow("scroll 0.25") << "quillmere://anchor/scroll/0.25"
                                     << "scroll 0.25";
        QTest::newRow("page inf") << "quillmere://anchor/page/inf"
                                  << "none";
        QTest::newRow("page NaN") << "quillmere://anchor/page/NaN"
                                  << "none";
        QTest::newRow("page 2^63") << "quillmere://anchor/page/9223372036854775808"
                                   << "none";
        QTest::newRow("note") << "quillmere://anchor/note/3"
                              << "none";
        QTest::newRow("Page") << "quillmere://anchor/Page/3"
                              << "none";
        QTest::newRow("empty number") << "quillmere://anchor/page/"
                                      << "none";
        QTest::newRow("no number") << "quillmere://anchor/page"
                                   << "none";
        QTest::newRow("extra component") << "quillmere://anchor/page/3.0/x"
                                         << "none";
        QTest::newRow("other host") << "quillmere://other/page/2"
                                    << "none";
        QTest::newRow("other scheme") << "https://anchor/page/2"
                                      << "none";
        // Schemes and hosts usually ignore case, and QUrl lower-cases them when parsing. Here the
        // case must match, so the check cannot rely on QUrl's normalised parts.
        QTest::newRow("upper-case scheme") << "QUILLMERE://anchor/page/2"
                                           << "none";
        QTest::newRow("upper-case host") << "quillmere://ANCHOR/page/2"
                                         << "none";
        QTest::newRow("leading blank") << " quillmere://anchor/page/2"
                                       << "none";
        QTest::newRow("trailing characters") << "quillmere://anchor/page/2abc"
                                             << "none";
        // An encoded blank must not slip through by being decoded and then trimmed before the
        // number is read.
        QTest::newRow("encoded leading blank") << "quillmere://anchor/page/%202"
                                               << "none";
        QTest::newRow("encoded trailing blank") << "quillmere://anchor/page/2%20"
                                                << "none";
        QTest::newRow("decimal comma") << "quillmere://anchor/scroll/0,25"
                                       << "none";
        QTest::newRow("empty") << ""
                               << "none";
    }
    void linkParsing() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(describe(Anchor::fromUrl(link)), expected);
    }

    // Tokens are what a reader sees or types, so pages count from 1 here and the result is one
    // less: [p.12] is page 11.
    void tokenTextParsesToItsAnchor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("p.12") << "[p.12]"
                              << "page 11";
        QTest::newRow("p.2") << "[p.2]"
                             << "page 1";
        QTest::newRow("p.1") << "[p.1]"
                             << "page 0";
        // There is no page before the first, so p.0 becomes page 0. The label of Anchor::page(-1)
        // is also p.0, so that anchor does not survive a trip through its token.
        QTest::newRow("p.0") << "[p.0]"
                             << "page 0";
        // The number is read first and reduced by one afterwards, so the largest 64-bit value is
        // still accepted and gives 9223372036854775806.
        QTest::newRow("p.int64 max") << "[p.9223372036854775807]"
                                     << "page 9223372036854775806";
        // Nineteen digits match the expression, but this value is above 9223372036854775807, so
        // the result is "none" and not "no token".
        QTest::newRow("p.19 digits too big") << "[p.9999999999999999999]"
                                             << "none";
        QTest::newRow("p.20 digits") << "[p.12345678901234567890]"
                                     << "none";
        QTest::newRow("1:02:03") << "[1:02:03]"
                                 << "time 3723";
        // Without an hours part the minutes may pass 59: 75 * 60 + 30 = 4530.
        QTest::newRow("75:30") << "[75:30]"
                               << "time 4530";
        QTest::newRow("0:07") << "[0:07]"
                              << "time 7";
        QTest::newRow("100:00:00") << "[100:00:00]"
                                   << "time 360000";
        QTest::newRow("100%") << "[100%]"
                              << "scroll 1";
        // Percentages above 100 are held at 1, although fromStored and links accept larger
        // fractions.
        QTest::newRow("250%") << "[250%]"
                              << "scroll 1";
        QTest::newRow("5%") << "[5%]"
                            << "scroll 0.05";
        QTest::newRow("0%") << "[0%]"
                            << "scroll 0";
        // Three digits before the colon are refused when there is no hours part, while 100:00:00
        // above is accepted.
        QTest::newRow("123:45") << "[123:45]"
                                << "no token";
        // Seconds need two digits, which keeps bracketed text such as a short ratio from becoming
        // a time.
        QTest::newRow("1:5") << "[1:5]"
                             << "no token";
        QTest::newRow("P.3") << "[P.3]"
                             << "no token";
        // At most three digits may precede the percent sign, so 1000% is left as plain text
        // instead of being held at 1.
        QTest::newRow("1000%") << "[1000%]"
                               << "no token";
        QTest::newRow("p. without number") << "[p.]"
                                           << "no token";
        QTest::newRow("signed") << "[-5%]"
                                << "no token";
        // \d is ASCII digits only: other scripts' digits make no token.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("[p.\u0661\u0662]") << "no token";
        QTest::newRow("in a sentence") << "see [p.3] there"
                                       << "page 2";
    }
    void tokenTextParsesToItsAnchor() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describeToken(text), expected);
    }

    void tokenAfterSurrogatePair() {
        // Each emoji takes two UTF-16 units, so the first token starts at unit 8 although only
        // seven characters precede it. Offsets counted in characters would cut the text in the
        // wrong place.
        const QString text = QString::fromUtf8("\U0001F600 read [p.3], then \U0001F4DA [1:05]");
        QList<QRegularExpressionMatch> matches;
        for (auto it = Anchor::tokenRegex().globalMatch(text); it.hasNext();)
            matches.append(it.next());
        QCOMPARE(matches.size(), 2);
        // indexOf also counts UTF-16 units, so the two positions can be compared directly.
        QCOMPARE(matches[0].capturedStart(0), text.indexOf(QStringLiteral("[p.3]")));
        QCOMPARE(matches[0].capturedLength(0), 5);
        QCOMPARE(describe(Anchor::fromMatch(matches[0], text)), QStringLiteral("page 2"));
        QCOMPARE(matches[1].capturedStart(0), text.indexOf(QStringLiteral("[1:05]")));
        QCOMPARE(describe(Anchor::fromMatch(matches[1], text)), QStringLiteral("time 65"));
    }

    // Parsing and printing follow the C locale whatever the process locale is.
    void localeIndependence() {
        // Passing nullptr only queries the locale. The result is copied into a QByteArray because
        // a later setlocale call may overwrite the string it points to.
        const QByteArray previous = std::setlocale(LC_ALL, nullptr);
        const char* chosen = nullptr;
        // The name of a locale differs between systems, so several spellings are tried. setlocale
        // returns null for one that is not installed and leaves the current locale as it was, so
        // the skip below has nothing to restore.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_ALL, name)) {
                chosen = name;
                break;
            }
        }
        if (!chosen) QSKIP("no comma-decimal locale is installed");
        const QLocale previousQt;
        // The C locale and Qt's default locale are separate settings. Both are switched to a
        // decimal comma, so code depending on either one would be caught.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Restores both locales even when a failing check returns early; otherwise the rest of the
        // process would run with a decimal comma.
        auto restore = qScopeGuard([&] {
            std::setlocale(LC_ALL, previous.constData());
            QLocale::setDefault(previousQt);
        });
        // The locale really reads a comma: strtod stops at the point.
        QCOMPARE(std::strtod("0,25", nullptr), 0.25);

        QCOMPARE(parseCNumber(u"0.25"), std::optional<double>(0.25));
        // The very text that strtod has just accepted must be refused here, which shows that the
        // number parser does not follow the process locale.
        QCOMPARE(parseCNumber(u"0,25"), std::optional<double>());
        QCOMPARE(describe(Anchor::fromUrl(QStringLiteral("quillmere://anchor/scroll/0.25"))),
                 QStringLiteral("scroll 0.25"));
        // The other direction: printed numbers must keep the point, since a comma in a link would
        // be refused when it is read back.
        QCOMPARE(Anchor::scroll(0.25).urlText(), QStringLiteral("quillmere://anchor/scroll/0.25"));
        QCOMPARE(Anchor::time(83.5).urlText(), QStringLiteral("quillmere://anchor/time/83.5"));
        QCOMPARE(Anchor::time(1e-7).urlText(), QStringLiteral("quillmere://anchor/time/1e-07"));
        QCOMPARE(Anchor::scroll(0.125).label(), QStringLiteral("13%"));
        QCOMPARE(describeToken(QStringLiteral("[1:02:03]")), QStringLiteral("time 3723"));
    }
};

// Runs the tests without a GUI application, which is enough because nothing here creates a window
// or widget.
QUILLMERE_TEST_GUILESS_MAIN(TestAnchor)
#include "tst_anchor.moc"
