#pragma once
// sync.log: one stamped entry per engine message.

#include <ctime>
#include <string>
#include <string_view>

namespace mlv::config {

// Appends "[YYYY-MM-DD HH:MM:SS] message" (the local time of `when`) and a line break; the lines of a
// multi-line message after the first carry no stamp. Serialised process-wide.
// Rotates the log first when the entry would take it past log_max_bytes
// (installation.json). On POSIX the log is readable by its owner only.
// Throws std::runtime_error when the entry cannot be written.
void append_log(std::string_view message, std::time_t when);

// The text append_log writes for `message` stamped with the local time `when`.
std::string log_entry(std::string_view message, const std::tm& when);

}  // namespace mlv::config
