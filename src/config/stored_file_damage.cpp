/*
 * Remembers, per path, the content last found damaged, so that a broken file read again and again
 * is reported once while its content stays the same. note_damage keeps that registry and passes
 * new damage to sync.log, the listener and admin_notice; report_file_problem reaches the log and
 * the listener but records nothing. One mutex guards the map and the listener, and it is released
 * before anything is reported. keep_damaged_before_replace does not consult the registry: it reads
 * the file afresh and judges what is there at that moment.
 */
#include "config/stored_file_damage.h"

#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "config/admin_notice.h"
#include "config/json_file.h"
#include "config/sync_log.h"
#include "config/wall_clock.h"
#include "platform/file_writes.h"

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

// Built at the first call; C++ initialises a local static once even when several threads arrive
// together.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Reading installation.json while writing a log line must not report again.
thread_local bool reporting = false;

// Must run without the registry's mutex: append_log may read installation.json, and damage found
// there comes back through note_damage, which takes that mutex. The nested report then ends at the
// flag. The flag is per thread, so other threads still report meanwhile.
void report(const std::string& message, const std::function<void(const std::string&)>& listener) {
    if (reporting) return;
    reporting = true;
    append_log(message, system_time());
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
            // Forgetting a mended file lets the same damage be reported anew if it returns.
            r.damaged.erase(path);
            return;
        }
        const std::size_t hash = std::hash<std::string_view>{}(text);
        const auto known = r.damaged.find(path);
        if (known != r.damaged.end() && known->second.content_hash == hash) return;
        message = damage_message(path, *reason);
        r.damaged[path] = Damage{hash, message};
        // Copied so that it can be called after the lock ends; a listener that calls known_damage
        // under the lock would lock the same mutex twice.
        listener = r.listener;
    }
    report(message, listener);
    admin_notice(AdminNotice::damaged_file, path.filename().string(), message);
}

void report_file_problem(const std::string& message) {
    Registry& r = registry();
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(r.mutex);
        listener = r.listener;
    }
    report(message, listener);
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
    // Owner-only whatever the original's mode: the copy may hold the secrets of any file.
    // One kept already this second holds the same damage or an earlier one; it stays.
    try {
        platform::write_if_absent(kept, stored.text, platform::FileAccess::owner_only);
    } catch (const std::exception& e) {
        throw std::runtime_error("Cannot keep the damaged " + path.filename().string() + " as " +
                                 kept.filename().string() + ": " + e.what());
    }
}

}  // namespace mlv::config
