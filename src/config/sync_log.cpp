#include "config/sync_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>

#include "config/config_dir.h"
#include "config/installation.h"
#include "config/wall_clock.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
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

// Another process holds the lock for one entry, or a few renames when it rotates.
constexpr auto rotation_lock_wait = std::chrono::milliseconds(2000);

fs::path rotated(const fs::path& log, int number) {
    fs::path name = log;
    name += "." + std::to_string(number);
    return name;
}

bool full(const fs::path& log, std::size_t entry, const InstallationSettings& settings) {
    std::error_code error;
    const auto size = fs::file_size(log, error);
    return !error && size > 0 && size + entry > static_cast<std::uintmax_t>(settings.log_max_bytes);
}

// sync.log becomes sync.log.1 and each older file moves up one number, as far as the
// first free number; sync.log.N is dropped only when every number is taken. A step
// that fails ends the rotation, so that no file is ever moved onto one still there; the
// free number it leaves is filled at the next rotation. Renaming leaves a reader that
// holds the file reading on.
void shift(const fs::path& log, int kept) {
    std::error_code error;
    if (kept == 0) {
        fs::remove(log, error);
        return;
    }
    int free = 1;
    while (free < kept && fs::exists(rotated(log, free), error)) ++free;
    if (error) return;
    if (free == kept) {
        fs::remove(rotated(log, kept), error);
        if (error) return;
    }
    for (int number = free - 1; number >= 1; --number) {
        fs::rename(rotated(log, number), rotated(log, number + 1), error);
        if (error) return;
    }
    fs::rename(log, rotated(log, 1), error);
    if (error) return;
    // A log an older version left readable by all is narrowed at its next entry, which
    // a full one may never take; its rotated file is narrowed here. Failing that, it is
    // at the next start.
    try {
        platform::restrict_to_owner(rotated(log, 1));
    } catch (const std::exception&) {}
}

void write_entry(const fs::path& log, const std::string& text) {
    try {
        platform::append(log, text, platform::FileAccess::owner_only);
    } catch (const std::exception&) {
        // The folder is created only when it went missing; doing so before every line
        // would cost each one a look-up.
        std::error_code ignored;
        if (fs::is_directory(log.parent_path(), ignored)) throw;
        ensure_dirs();
        platform::append(log, text, platform::FileAccess::owner_only);
    }
}

// Processes that append to the same log do so under a lock, each reading the size
// once it holds it, so that one full log is rotated once, no backup is dropped for a
// log just started, and no entry takes a log past its size. An entry that cannot get
// the lock is written all the same, without rotating; a later one rotates.
void append_rotating(const fs::path& log, const std::string& text, const InstallationSettings& settings) {
    std::optional<platform::FileLock> lock;
    if (settings.log_max_bytes > 0) {
        try {
            lock.emplace(log.parent_path() / "log.lock", rotation_lock_wait);
        } catch (const std::exception&) {}
    }
    if (lock && full(log, text.size(), settings)) {
        shift(log, std::clamp(settings.log_backup_count, 0, max_log_backups));
    }
    write_entry(log, text);
}

// The entries that went to standard error since the log last took one.
struct Unwritten {
    long long count = 0;
    std::time_t since = 0;
    std::string reason;

    std::string notice() const {
        return std::to_string(count) + (count == 1 ? " log entry" : " log entries") +
               " could not be written to sync.log since " + local_time_text(since, "%Y-%m-%d %H:%M:%S") + " (" +
               reason + "); they went to standard error.";
    }
};

InstallationSettings settings_or_defaults() {
    try {
        return read_installation_settings();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

bool append_log(std::string_view message, std::time_t when) noexcept {
    try {
        // Read before the lock: reading a damaged installation.json reports it to this log.
        return append_log(message, when, settings_or_defaults());
    } catch (...) {
        return false;
    }
}

bool append_log(std::string_view message, std::time_t when, const InstallationSettings& settings) noexcept {
    static std::mutex mutex;
    static Unwritten unwritten;
    try {
        std::lock_guard lock(mutex);
        const std::tm local = platform::local_time(when);
        const std::string entry = log_entry(message, local);
        try {
            const std::string text = unwritten.count > 0 ? log_entry(unwritten.notice(), local) + entry : entry;
            const auto log = config_file("sync.log");
            append_rotating(log, text, settings);
            unwritten = {};
            return true;
        } catch (const std::exception& e) {
            if (unwritten.count++ == 0) {
                unwritten.since = when;
                unwritten.reason = e.what();
                std::cerr << "sync.log cannot be written (" << e.what()
                          << "); its entries go to standard error until it can.\n";
            }
            std::cerr << entry << std::flush;
            return false;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace mlv::config
