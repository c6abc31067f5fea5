#pragma once
// A watermark value as stored (text) and as bound to a statement (typed), so that
// what the database compares is exactly the value it delivered.

#include <string>

#include "engine/values/value.h"

namespace mlv::engine {

// Bytes as "0x" and upper-case hexadecimal digits (exact); every other kind as its
// text form without surrounding blanks (date-times and times with their whole fraction).
std::string watermark_text(const Value& value);

// The kind a stored watermark is bound as: "bytes", "date-time", "date", or "" for
// text (numbers and everything else, which the servers convert exactly).
std::string watermark_kind(const Value& value);

// The value to bind for a stored text of the given kind; the text itself when it
// does not read as that kind (a hand edit).
Value bound_value(const std::string& text, const std::string& kind);

}  // namespace mlv::engine
