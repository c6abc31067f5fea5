#pragma once
// sync.log: one stamped entry per engine message.

#include <ctime>
#include <string>
#include <string_view>

namespace mlv::config {

struct InstallationSettings;

// Rotated files kept at most, whatever log_backup_count says.
inline constexpr int max_log_backups = 100;

// Appends "[YYYY-MM-DD HH:MM:SS] message" (the local time of `when`) and a line break; the lines of a
// multi-line message after the first carry no stamp. Serialised process-wide.
// Rotates the log first when the entry would take it past log_max_bytes
// (installation.json), keeping log_backup_count files (at most max_log_backups). On
// POSIX the log and its rotated files are readable by their owner only.
// Best effort: an entry that cannot be written goes to standard error instead (the
// first of a series with the reason) and false is returned. The next entry written
// is preceded by one saying how many could not be written, since when and why.
bool append_log(std::string_view message, std::time_t when) noexcept;

// The same with the settings of installation.json already read, as a run holds them.
bool append_log(std::string_view message, std::time_t when, const InstallationSettings& settings) noexcept;

// The text append_log writes for `message` stamped with the local time `when`.
std::string log_entry(std::string_view message, const std::tm& when);

}  // namespace mlv::config
