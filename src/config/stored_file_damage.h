#pragma once
// Stored files that exist but cannot be used: said once per change of the file, and
// kept aside before a save replaces one; and other problems with them, said as they come.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mlv::config {

// "<name> is not valid JSON (<reason>). The file is kept as it is."
std::string damage_message(const std::filesystem::path& path, const std::string& reason);

// Records what `path` holds now: `reason` when its content `text` cannot be used,
// nullopt when it can. A damage not yet reported for this content is written to
// sync.log and handed to the listener.
void note_damage(const std::filesystem::path& path, std::string_view text, const std::optional<std::string>& reason);

// Writes `message` about a stored file that could not be read or written to sync.log
// and hands it to the listener, so that the window shows it too.
void report_file_problem(const std::string& message);

// Called with each newly reported damage message and each reported file problem.
void set_damage_listener(std::function<void(const std::string&)> listener);

// The message of `path` when it was last read damaged; nullopt otherwise.
std::optional<std::string> known_damage(const std::filesystem::path& path);

// Before `path` is replaced: when it exists and cannot be read as JSON, keeps it
// beside it as "<name>.damaged-YYYYMMDD-HHMMSS", readable by its owner only. Throws
// std::runtime_error when that copy cannot be made, so that nothing is lost.
void keep_damaged_before_replace(const std::filesystem::path& path);

}  // namespace mlv::config
