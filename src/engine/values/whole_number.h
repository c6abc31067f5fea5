#pragma once
// How stored counts (limit, port, timeout, interval_time) are read.

#include <optional>

#include "config/json_file.h"

namespace mlv::engine {

// A whole number is taken unchanged, a fraction is cut toward zero, and a text is
// accepted when it is an optionally signed run of decimal digits with blanks around
// it at most. Anything else (null, booleans, other texts, NaN) gives nullopt.
// Values beyond the range of long long saturate, so that they still compare as
// the large numbers they are.
std::optional<long long> whole_number(const config::Json& value);

}  // namespace mlv::engine
