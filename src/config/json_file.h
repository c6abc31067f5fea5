#pragma once
// Reading and writing the configuration folder's JSON files.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace mlv::config {

// Records keep their key order and any keys this program does not know.
using Json = nlohmann::ordered_json;

// The value held by the file, or `fallback` when the file is missing, unreadable,
// not UTF-8, not JSON or starts with a byte-order mark.
Json load_json(const std::filesystem::path& path, const Json& fallback);

// Writes `value` as the whole file in the stored text form (two-blank indent, ASCII
// only, platform line ends, no final line break). The old content survives any
// failure: the text goes to a temporary file in the same folder that is renamed
// over the target. Throws std::runtime_error on failure.
void save_json(const std::filesystem::path& path, const Json& value);

// The exact text save_json writes for `value`.
std::string dump_stored_json(const Json& value);

}  // namespace mlv::config
