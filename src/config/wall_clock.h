#pragma once
// The wall clock that a run, its log lines and its month tables read. Runs take it as
// a value, so that tests can set the date and time.

#include <ctime>
#include <functional>
#include <string>

namespace mlv::config {

using WallClock = std::function<std::time_t()>;

inline std::time_t system_time() { return std::time(nullptr); }

// `when` in local time as strftime writes it with `format`.
std::string local_time_text(std::time_t when, const char* format);

}  // namespace mlv::config
