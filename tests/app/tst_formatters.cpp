// labels: unit
#include "app/Formatters.h"
#include "app/Preferences.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
// Neither constant equals an ordinary number, and the rows below expect both formatters to turn
// them into a plain zero text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^63, the first value the whole-number path cannot hold, and the largest double below it.
constexpr double kTwo63 = 9223372036854775808.0;
// Doubles between 2^62 and 2^63 are 1024 apart, so this is 2^63 - 1024 and no double lies between
// the two constants.
constexpr double kBelowTwo63 = 9223372036854774784.0;
} // namespace

// Checks percentText, durationText and two Boolean preferences. Qt Test runs each slot that has a
// partner ending in _data once per table row. The preference slots write to the shared Preferences
// object and remove their key at the end, so that the next row or slot starts from the default.
class TestFormatters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void percentRoundsHalfAwayFromZero_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        // 0.125 is exact in binary, so 12.5 is a true tie. Rounding half to even would give 12%.
        QTest::newRow("half up") << 0.125 << "13%";
        QTest::newRow("half up 2") << 0.375 << "38%";
        // Adding a half and rounding down would turn -12.5 into -12, so this row fixes the
        // direction for negative ties.
        QTest::newRow("half away from zero") << -0.125 << "-13%";
        QTest::newRow("just below a half") << 0.124 << "12%";
        QTest::newRow("zero") << 0.0 << "0%";
        QTest::newRow("one") << 1.0 << "100%";
        QTest::newRow("above one") << 1.5 << "150%";
        // -0.1 rounds to a floating-point negative zero, whose sign must not reach the text.
        QTest::newRow("tiny negative is no -0") << -0.001 << "0%";
        QTest::newRow("NaN") << kNaN << "0%";
        QTest::newRow("+inf") << kInf << "0%";
        QTest::newRow("-inf") << -kInf << "0%";
        // The fraction is finite, but 1e307 × 100 exceeds the largest double (about 1.8e308), so
        // testing only the input for infinity would miss it.
        QTest::newRow("overflows to inf") << 1e307 << "0%";
    }
    void percentRoundsHalfAwayFromZero() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(percentText(fraction), text);
    }

    // Very large finite fractions are written out in full, never in exponent form.
    void percentHuge() {
        // The percentage is 1e22, beyond any 64-bit integer yet still exact as a double, so every
        // digit can be compared.
        QCOMPARE(percentText(1e20),
                 QStringLiteral("1") + QString(22, QLatin1Char('0')) + QStringLiteral("%"));
        // 1e302 has 303 digits. The nearest double is not an exact power of ten, so only the
        // length and the absence of an exponent are checked.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{303}%$")).match(percentText(1e300)).hasMatch());
    }

    void durationShowsHoursMinutesOrSeconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Rounding would reach 60 seconds and show a minute that has not passed yet.
        QTest::newRow("59.9 cuts down") << 59.9 << "59s";
        QTest::newRow("one minute") << 60.0 << "1m";
        QTest::newRow("59m") << 3599.0 << "59m";
        QTest::newRow("one hour") << 3600.0 << "1h 0m";
        QTest::newRow("no seconds after an hour") << 3605.0 << "1h 0m";
        QTest::newRow("1h 1m") << 3661.0 << "1h 1m";
        QTest::newRow("2h 2m") << 7322.0 << "2h 2m";
        QTest::newRow("zero") << 0.0 << "0s";
        // The fraction is cut toward zero: -5.5 gives -5, where rounding down would give -6.
        QTest::newRow("negative keeps its sign") << -5.5 << "-5s";
        QTest::newRow("negative minutes stay seconds") << -120.0 << "-120s";
        QTest::newRow("small negative is no -0") << -0.4 << "0s";
        QTest::newRow("NaN") << kNaN << "0s";
        QTest::newRow("+inf") << kInf << "0s";
        QTest::newRow("-inf") << -kInf << "0s";
        // Both sides of the whole-number limit give the exact hours and minutes.
        QTest::newRow("below 2^63") << kBelowTwo63 << "2562047788015215h 13m";
        // 2562047788015215 hours are 9223372036854774000 seconds. 2^63 leaves 1808 of them, or 30m
        // 8s; the row above leaves 784, or 13m 4s.
        QTest::newRow("2^63") << kTwo63 << "2562047788015215h 30m";
    }
    void durationShowsHoursMinutesOrSeconds() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    void durationHuge() {
        const QRegularExpression shape(QStringLiteral("^([0-9]+)h ([0-9]{1,2})m$"));
        const auto m = shape.match(durationText(1e300));
        QVERIFY2(m.hasMatch(), qPrintable(durationText(1e300)));
        // 1e300 / 3600 is about 2.78e296, a number of 297 digits.
        QCOMPARE(m.captured(1).size(), 297);
        QVERIFY(m.captured(2).toInt() < 60);
    }

    // A stored value that is not a Boolean reads as the key's default; the INI words read back.
    void preferencesNonBoolean_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        // QVariant::toBool() turns "yes" into true, so this row passes only if the stored value is
        // checked before it is converted.
        QTest::newRow("panel yes") << "studyPanelOpen" << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("panel 5") << "studyPanelOpen" << QVariant(5) << false;
        QTest::newRow("panel 1") << "studyPanelOpen" << QVariant(QStringLiteral("1")) << false;
        // An INI file holds Booleans as the words true and false, so these texts have to count as
        // Booleans.
        QTest::newRow("panel text true") << "studyPanelOpen" << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("pause yes") << "autoPauseOnTyping" << QVariant(QStringLiteral("yes")) << true;
        // Plain conversion would read 0 as false; the expected true is this key's default.
        QTest::newRow("pause 0") << "autoPauseOnTyping" << QVariant(0) << true;
        QTest::newRow("pause text false")
            << "autoPauseOnTyping" << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("pause Boolean false") << "autoPauseOnTyping" << QVariant(false) << false;
    }
    void preferencesNonBoolean() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        Preferences& prefs = Preferences::shared();
        // Writing to the settings directly gets past the typed setters, which could not store such
        // values.
        prefs.settings().setValue(key, stored);
        const bool read =
            key == QLatin1String("studyPanelOpen") ? prefs.studyPanelOpen() : prefs.autoPauseOnTyping();
        QCOMPARE(read, expected);
        prefs.settings().remove(key);
    }

    // A stored Boolean survives the file; each setter signals once per real change.
    void preferencesRoundTrip() {
        Preferences& prefs = Preferences::shared();
        QSignalSpy spy(&prefs, &Preferences::studyPanelOpenChanged);
        prefs.setStudyPanelOpen(true);
        // Setting the same value again must not signal, so the count stays at 1.
        prefs.setStudyPanelOpen(true);
        QCOMPARE(spy.count(), 1);
        prefs.settings().sync();
        QSettings file(prefs.settings().fileName(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("studyPanelOpen")).toString(), QStringLiteral("true"));
        prefs.setStudyPanelOpen(false);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!prefs.studyPanelOpen());
        prefs.settings().remove(QStringLiteral("studyPanelOpen"));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
