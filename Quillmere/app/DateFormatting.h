#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// A calendar date alone in the user's locale, medium date style ("Mar 5, 2026" in US English).
QString abbreviatedDateText(const QDate& date);

// A date and time in the user's locale, abbreviated date and short time ("Mar 5, 2026, 3:41 PM" in
// US English), in the local time zone.
QString abbreviatedDateTimeText(const QDateTime& when);

// How long ago (or ahead) date is from now, in words of the user's locale with named forms where the
// locale has them ("yesterday", "2 hours ago", "in 3 days"), in the largest whole unit that fits.
QString relativeDateText(const QDateTime& date, const QDateTime& now);
