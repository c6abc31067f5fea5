#pragma once
// Reading and writing the configuration folder's JSON files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mlv::config {

// Records keep their key order and any keys this program does not know.
using Json = nlohmann::ordered_json;

// Deeper nesting is refused at load: copying, comparing and writing a record
// recurse once per level.
inline constexpr std::size_t max_json_depth = 256;

// The value held by the file, or `fallback` when the file is missing, unreadable,
// not UTF-8, not JSON, nested too deeply or starts with a byte-order mark. A file
// that exists and cannot be used is reported once per change of its content.
Json load_json(const std::filesystem::path& path, const Json& fallback);

// A stored file's bytes; `failure` says why a file that exists could not be read.
struct StoredText {
    bool exists = false;
    std::string text;
    std::optional<std::string> failure;
};
StoredText read_stored_text(const std::filesystem::path& path);

// The document `text` holds, or why it holds none ("line 3, column 41: ...").
struct ParsedJson {
    Json value;
    std::optional<std::string> damage;
};
ParsedJson parse_stored_json(std::string_view text);

// Writes `value` as the whole file in the stored text form (two-blank indent, ASCII
// only, platform line ends, no final line break). The old content survives any
// failure: the text goes to a temporary file in the same folder that is renamed
// over the target. A target that cannot be read as JSON is first kept aside (see
// keep_damaged_before_replace). Throws std::runtime_error on failure.
void save_json(const std::filesystem::path& path, const Json& value);

// Makes the files of `folder` that this program keeps from other users (those save_json
// creates readable by their owner only, sync.log and its rotated files, the damaged
// copies, the lock files) so, also when an earlier version created them readable by
// all. Throws std::runtime_error.
void restrict_secret_files(const std::filesystem::path& folder);

// The exact text save_json writes for `value`.
std::string dump_stored_json(const Json& value);

}  // namespace mlv::config
