#pragma once

#include <QDateTime>
#include <QString>

// A date and time in the user's locale, abbreviated date and short time ("Mar 5, 2026, 3:41 PM" in
// US English), in the local time zone.
QString abbreviatedDateTimeText(const QDateTime& when);
