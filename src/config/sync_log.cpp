#include "config/sync_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "config/config_dir.h"
#include "config/installation.h"
#include "platform/environment.h"
#include "platform/file_writes.h"

namespace mlv::config {

std::string log_entry(std::string_view message, const std::tm& when) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    const std::string_view eol = platform::line_ending();
    std::string entry = stamp;
    // Each line of the message, whether it ended in LF or CR LF, ends in the
    // platform's line ending.
    for (;;) {
        const std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        entry += line;
        entry += eol;
        if (end == std::string_view::npos) {
            return entry;
        }
        message.remove_prefix(end + 1);
    }
}

namespace {

namespace fs = std::filesystem;

fs::path rotated(const fs::path& log, int number) {
    fs::path name = log;
    name += "." + std::to_string(number);
    return name;
}

// When `entry` would take the log past its size, sync.log.N is dropped, each older
// file moves up one number and sync.log becomes sync.log.1. Renaming leaves a reader
// that holds the file reading on. A rename that fails (a file held open on Windows
// without delete sharing) leaves the log growing until a later entry manages it.
void rotate_if_full(const fs::path& log, std::size_t entry, const InstallationSettings& settings) {
    if (settings.log_max_bytes <= 0) return;
    std::error_code error;
    const auto size = fs::file_size(log, error);
    if (error || size == 0 || size + entry <= static_cast<std::uintmax_t>(settings.log_max_bytes)) return;
    const int kept = std::max(settings.log_backup_count, 0);
    fs::remove(kept > 0 ? rotated(log, kept) : log, error);
    for (int number = kept - 1; number >= 1; --number) {
        fs::rename(rotated(log, number), rotated(log, number + 1), error);
    }
    if (kept > 0) fs::rename(log, rotated(log, 1), error);
}

}  // namespace

void append_log(std::string_view message, std::time_t when) {
    // Read before the lock: reading a damaged installation.json reports it to this log.
    const InstallationSettings settings = read_installation_settings();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string entry = log_entry(message, platform::local_time(when));
    const auto log = config_file("sync.log");
    rotate_if_full(log, entry.size(), settings);
    try {
        platform::append(log, entry, platform::FileAccess::owner_only);
    } catch (const std::exception&) {
        // The folder is created only when it went missing; doing so before every line
        // would cost each one a look-up.
        std::error_code ignored;
        if (fs::is_directory(log.parent_path(), ignored)) throw;
        ensure_dirs();
        platform::append(log, entry, platform::FileAccess::owner_only);
    }
}

}  // namespace mlv::config
