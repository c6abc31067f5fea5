#include "config/sync_log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "config/config_dir.h"
#include "config/os.h"

namespace mlv::config {

std::string log_entry(std::string_view message, const std::tm& when) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    const std::string_view eol = os::line_ending();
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

void append_log(std::string_view message) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string entry = log_entry(message, os::local_time(std::time(nullptr)));
    const auto log = config_file("sync.log");
    try {
        os::append(log, entry);
    } catch (const std::exception&) {
        // The folder is created only when it went missing; doing so before every line
        // would cost each one a look-up.
        std::error_code ignored;
        if (std::filesystem::is_directory(log.parent_path(), ignored)) throw;
        ensure_dirs();
        os::append(log, entry);
    }
}

}  // namespace mlv::config
