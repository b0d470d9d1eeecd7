#pragma once

#include <QDateTime>

#include <functional>

// The one clock of the program; tests replace it.
namespace Clock {
QDateTime now();
void setNowForTesting(std::function<QDateTime()> now); // an empty function restores the system clock
} // namespace Clock
