#pragma once
// Cursor values on a number line: numbers as they are, dates and date-times in
// seconds (local wall-clock time, as the database keeps them). What the look back,
// the pruning of the delivery ledger and the future-dated check measure with.
// Texts and bytes have no position: the database's collation orders them.

#include <ctime>
#include <optional>
#include <string>

#include "config/json_file.h"
#include "engine/values/value.h"

namespace mlv::engine {

std::optional<double> cursor_position(const Value& value);

// The position of a stored watermark text of the given kind (watermark_kind); a text
// kind counts when the text reads as a number.
std::optional<double> stored_position(const std::string& text, const std::string& kind);

// The local wall-clock time of `when` as a date-time position.
double local_position(std::time_t when);

// Whether `value` is a date or date-time later than `latest` (a position).
bool dated_after(const Value& value, double latest);

// The watermark text `amount` before `text` (seconds for dates and date-times, the
// cursor's own units for numbers), never after the exact value; nothing when the
// kind has no position.
std::optional<std::string> text_before(const std::string& text, const std::string& kind, double amount);

// The configuration's `lookback`: a positive number (or text reading as one); nothing
// when absent, 0 or not a number.
std::optional<double> lookback_amount(const config::Json& api_conf);

}  // namespace mlv::engine
