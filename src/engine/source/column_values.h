#pragma once
// Column values that the clients deliver in forms of their own, as Values.

#include <string_view>

#include "engine/values/value.h"

namespace mlv::engine {

// The double written by the float's shortest text (1.1f gives 1.1, not
// 1.100000023841858), which is what the server shows for the column.
double from_single_precision(float value);

// Texts some drivers deliver for values with kinds of their own:

// A DECIMAL/NUMERIC text ("12.5", ".50", "-.5") with `scale` fraction digits and a
// leading zero: 12.50, 0.50, -0.50. Other texts are kept as they are.
Decimal decimal_from_text(std::string_view text, int scale);

// "HH:MM:SS" with an optional fraction as a time of day; a negative time or one of
// 24 hours or more as a duration; anything else as text.
Value time_from_text(std::string_view text);

}  // namespace mlv::engine
