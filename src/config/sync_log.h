#pragma once
// sync.log: one stamped entry per engine message.

#include <string_view>

namespace mlv::config {

// Appends "[YYYY-MM-DD HH:MM:SS] message" and a line break; the lines of a
// multi-line message after the first carry no stamp. Serialised process-wide.
// Throws std::runtime_error when the entry cannot be written.
void append_log(std::string_view message);

}  // namespace mlv::config
