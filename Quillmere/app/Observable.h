#pragma once

#include <QString>

#include <cmath>
#include <type_traits>

// Observable setters store a value and report whether observers must hear of it: only on a real
// change; a not-a-number double always counts as a change.
template <typename T> bool assignIfChanged(T& stored, const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value)) {
            stored = value;
            return true;
        }
    }
    if (stored == value) return false;
    stored = value;
    return true;
}
