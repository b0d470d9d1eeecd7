/*
 * Puts dates into words of the user's locale through ICU. Each function builds its own formatter
 * for a call, formats into an ICU string and converts that to a QString. If ICU can't provide a
 * formatter, Qt's short format is used instead.
 */
#include "app/DateFormatting.h"

#include <QLocale>

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {
icu::Locale userLocale() {
    // ICU takes "C" for its root locale, whose words are no language's ("1 minutes ago").
    const QLocale locale;
    if (locale.language() == QLocale::C) return icu::Locale("en_US");
    return icu::Locale(locale.name().toUtf8().constData());
}

// Both strings hold UTF-16, so the buffer is copied without conversion. The length is passed
// because getBuffer() doesn't promise a terminating null.
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
} // namespace

QString abbreviatedDateTimeText(const QDateTime& when) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, userLocale()));
    if (!format) return QLocale().toString(when, QLocale::ShortFormat);
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString abbreviatedDateText(const QDate& date) {
    if (!date.isValid()) return {};
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, userLocale()));
    if (!format) return QLocale().toString(date, QLocale::ShortFormat);
    // The date's midnight in UTC, formatted in UTC: the same calendar day whatever ICU takes as the local
    // zone.
    format->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    format->format(UDate(date.startOfDay(Qt::UTC).toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString relativeDateText(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = date.secsTo(now); // positive: in the past
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Step {
        qint64 limit;
        qint64 size;
        URelativeDateTimeUnit unit;
    };
    // Limits must rise, since the first one above the magnitude wins; INT64_MAX ends the search.
    // 5400 s passes 60 and 3600, stops at the hour row, and 5400 / 3600 gives 1.
    static const Step steps[] = {{60, 1, UDAT_REL_UNIT_SECOND},
                                 {3600, 60, UDAT_REL_UNIT_MINUTE},
                                 {86400, 3600, UDAT_REL_UNIT_HOUR},
                                 {7 * 86400, 86400, UDAT_REL_UNIT_DAY},
                                 {30 * 86400, 7 * 86400, UDAT_REL_UNIT_WEEK},
                                 {365 * 86400, 30 * 86400, UDAT_REL_UNIT_MONTH},
                                 {INT64_MAX, 365 * 86400, UDAT_REL_UNIT_YEAR}};
    const Step* step = steps;
    while (magnitude >= step->limit)
        ++step;
    // Integer division drops the remainder before the conversion to double. ICU takes negative
    // amounts as past, so 7200 s ago becomes -2 hours and 3 days ahead becomes +3.
    const double amount = double(magnitude / step->size) * (seconds > 0 ? -1 : 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(userLocale(), nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return QLocale().toString(date, QLocale::ShortFormat);
    icu::UnicodeString out;
    format.format(amount, step->unit, out, status);
    if (U_FAILURE(status)) return QLocale().toString(date, QLocale::ShortFormat);
    return fromIcu(out);
}
