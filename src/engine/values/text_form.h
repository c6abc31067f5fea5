#pragma once
// The text written for a value in form bodies, watermarks and log lines.

#include <string>

#include "engine/values/value.h"

namespace mlv::engine {

// Whole numbers in decimal (unsigned ones exact above 2^63); floats as the shortest
// text that reads back to the same value, ".0" on whole values and exponent form at
// 1e+16 and above or below 1e-04; decimals with their scale; True / False; dates
// YYYY-MM-DD; date-times YYYY-MM-DDTHH:MM:SS and times HH:MM:SS with .ffffff only for
// a non-zero fraction; durations as "1 day, 2:05:00" / "-1 day, 23:59:59"; bytes
// decoded as UTF-8 with undecodable bytes dropped; null as empty text.
std::string text_form(const Value& value);

}  // namespace mlv::engine
