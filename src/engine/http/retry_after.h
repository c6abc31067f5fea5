#pragma once
// The pause a Retry-After header asks for.

#include <cstdint>
#include <ctime>
#include <string_view>

namespace mlv::engine {

// Whole seconds from `now` that `value` names, as delta-seconds ("120") or as an HTTP
// date ("Wed, 21 Oct 2026 07:28:00 GMT"); 0 for a date already past, an empty value or
// one that is neither. 64 bits wherever `long` is 32 (Windows), so a far date does not
// wrap to a negative pause.
std::int64_t retry_after_seconds(std::string_view value, std::time_t now);

}  // namespace mlv::engine
