#include "config/shared_files.h"

#include <chrono>
#include <stdexcept>

#include "config/filter_merge.h"
#include "config/records.h"
#include "config/stored_file_damage.h"
#include "platform/file_lock.h"

namespace mlv::config {
namespace {

std::vector<Json> objects_of(const Json& stored) {
    std::vector<Json> sequence;
    for (const Json& element : stored) {
        if (element.is_object()) sequence.push_back(element);
    }
    return sequence;
}

// Whether every configuration in `stored` has the _id it had as `read`.
bool ids_kept(const Json& read, const Json& stored) {
    const Json elements = read.is_array() ? read : Json::array({read});
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].is_object() && stored[i].at("_id") != elements[i].value("_id", Json())) return false;
    }
    return true;
}

// Reads and merges under the lock take milliseconds; a holder still at it after this
// long is stuck, and the read or save it holds back fails rather than hang its caller.
constexpr auto write_lock_wait = std::chrono::seconds(10);

platform::FileLock write_lock(const std::filesystem::path& file, const char* doing) {
    try {
        return platform::FileLock(file.parent_path() / "write.lock", write_lock_wait);
    } catch (const platform::LockBusy& busy) {
        const std::string message = file.filename().string() + " was not " + doing + ": " + busy.what() + ".";
        report_file_problem(message);
        throw std::runtime_error(message);
    }
}

}  // namespace

std::optional<Json> SharedJsonFile::load_if_changed(const Json& fallback) {
    std::string text = read_stored_text(path_).text;
    if (seen_ == text) return std::nullopt;
    seen_ = std::move(text);
    return load_json(path_, fallback);
}

void SharedJsonFile::save(const Json& value) {
    save_json(path_, value);
    seen_ = dump_stored_json(value);
}

SharedApiConfigs::Read SharedApiConfigs::read() const {
    const StoredText file = read_stored_text(path_);
    Read read{file.text, std::nullopt};
    // A missing file holds no configurations; one that cannot be used is being edited
    // by hand, or damaged (said once per content).
    ParsedJson parsed = file.exists ? parse_stored_json(file.text) : ParsedJson{Json::object(), std::nullopt};
    if (file.failure) parsed.damage = file.failure;
    note_damage(path_, file.text, parsed.damage);
    if (!parsed.damage) {
        read.stored = complete_api_configs(parsed.value);
        read.ids_lasting = ids_kept(parsed.value, *read.stored);
    }
    return read;
}

void SharedApiConfigs::accept(const Read& read) {
    if (!read.ids_lasting) {
        try {
            save_json(path_, *read.stored);
            remember(*read.stored);
            return;
        } catch (const std::exception&) {
            // The file stays as it is; a later save writes the ids with it.
        }
    }
    seen_ = read.text;
    seen_sequence_ = objects_of(*read.stored);
}

void SharedApiConfigs::remember(const Json& stored) {
    seen_ = dump_stored_json(stored);
    seen_sequence_ = objects_of(stored);
}

std::vector<Json> SharedApiConfigs::load() {
    const platform::FileLock lock = write_lock(path_, "read");
    Read read = this->read();
    if (!read.stored) {
        // Shown as empty; a save then replaces the broken text that was seen.
        seen_ = read.text;
        seen_sequence_.clear();
        return {};
    }
    accept(read);
    return seen_sequence_;
}

std::optional<std::vector<Json>> SharedApiConfigs::refresh(const std::vector<Json>& mine) {
    const platform::FileLock lock = write_lock(path_, "read");
    const Read read = this->read();
    // A file broken since it was last seen is read again once it is whole.
    if (read.text == seen_ || !read.stored) return std::nullopt;
    const std::vector<Json> base = seen_sequence_;
    accept(read);
    return objects_of(merge_api_configs(*read.stored, base, mine));
}

std::vector<Json> SharedApiConfigs::save(const std::vector<Json>& mine) {
    const platform::FileLock lock = write_lock(path_, "saved");
    const Read read = this->read();
    if (!read.stored && read.text != seen_) {
        throw std::runtime_error(path_.string() + " holds text that is not JSON; it is left as it is");
    }
    const Json merged = merge_api_configs(read.stored.value_or(Json::array()), seen_sequence_, mine);
    // A file that would not change is not written again: the fewer writes, the fewer
    // chances to race an administrator's editor, which takes no lock.
    if (read.text != dump_stored_json(merged)) save_json(path_, merged);
    remember(merged);
    return seen_sequence_;
}

}  // namespace mlv::config
