/*
 * Supplies the current time, from a replacement function when one is installed and otherwise from
 * the system clock in UTC.
 */
#include "model/Clock.h"

namespace {
std::function<QDateTime()>& override() {
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime Clock::now() {
    if (const auto& fn = override()) return fn();
    return QDateTime::currentDateTimeUtc();
}

void Clock::setNowForTesting(std::function<QDateTime()> now) {
    override() = std::move(now);
}
