#pragma once
// The wall clock that a run, its log lines and its month tables read. Runs take it as
// a value, so that tests can set the date and time.

#include <ctime>
#include <functional>

namespace mlv::config {

using WallClock = std::function<std::time_t()>;

inline std::time_t system_time() { return std::time(nullptr); }

}  // namespace mlv::config
