#pragma once
// The natural order of row values: numbers numerically (whole, float, decimal and
// boolean together), dates, date-times, times of day and durations chronologically,
// text and bytes by their bytes (for UTF-8 text that is character-code order).

#include <compare>

#include "engine/values/value.h"

namespace mlv::engine {

// Throws std::runtime_error for values of kinds that do not compare (a date with a
// date-time, text with a number, a NaN float).
std::strong_ordering compare_values(const Value& a, const Value& b);

}  // namespace mlv::engine
