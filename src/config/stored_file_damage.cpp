#include "config/stored_file_damage.h"

#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "config/admin_notice.h"
#include "config/json_file.h"
#include "config/sync_log.h"
#include "config/wall_clock.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

struct Damage {
    std::size_t content_hash;
    std::string message;
};

struct Registry {
    std::mutex mutex;
    std::map<fs::path, Damage> damaged;
    std::function<void(const std::string&)> listener;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Reading installation.json while writing a log line must not report again.
thread_local bool reporting = false;

void report(const std::string& message, const std::function<void(const std::string&)>& listener) {
    if (reporting) return;
    reporting = true;
    try {
        append_log(message, system_time());
    } catch (const std::exception& e) {
        std::cerr << message << " (log not written: " << e.what() << ")\n";
    }
    if (listener) listener(message);
    reporting = false;
}

std::string stamp_now() { return local_time_text(system_time(), "%Y%m%d-%H%M%S"); }

}  // namespace

std::string damage_message(const fs::path& path, const std::string& reason) {
    return path.filename().string() + " is not valid JSON (" + reason + "). The file is kept as it is.";
}

void note_damage(const fs::path& path, std::string_view text, const std::optional<std::string>& reason) {
    Registry& r = registry();
    std::string message;
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(r.mutex);
        if (!reason) {
            r.damaged.erase(path);
            return;
        }
        const std::size_t hash = std::hash<std::string_view>{}(text);
        const auto known = r.damaged.find(path);
        if (known != r.damaged.end() && known->second.content_hash == hash) return;
        message = damage_message(path, *reason);
        r.damaged[path] = Damage{hash, message};
        listener = r.listener;
    }
    report(message, listener);
    admin_notice(AdminNotice::damaged_file, path.filename().string(), message);
}

void set_damage_listener(std::function<void(const std::string&)> listener) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.listener = std::move(listener);
}

std::optional<std::string> known_damage(const fs::path& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto known = r.damaged.find(path);
    if (known == r.damaged.end()) return std::nullopt;
    return known->second.message;
}

void keep_damaged_before_replace(const fs::path& path) {
    const StoredText stored = read_stored_text(path);
    if (!stored.exists || !parse_stored_json(stored.text).damage) return;
    const fs::path kept = path.parent_path() / (path.filename().string() + ".damaged-" + stamp_now());
    std::error_code error;
    // copy_file gives the copy the original's permissions.
    if (!fs::copy_file(path, kept, fs::copy_options::skip_existing, error) || error) {
        if (!error && fs::exists(kept, error)) return;
        throw std::runtime_error("Cannot keep the damaged " + path.filename().string() + " as " +
                                 kept.filename().string() + ": " + error.message());
    }
}

}  // namespace mlv::config
