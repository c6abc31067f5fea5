#include "config/json_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "config/float_text.h"
#include "config/stored_file_damage.h"
#include "platform/file_writes.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view indent_unit = "  ";

// Files that hold secrets (api_config.json: the API tokens in its headers) or tell
// what the sync reaches and when (sync_status.json) are readable by their owner only.
constexpr std::array<std::string_view, 5> secret_files = {"db_config.json", "installation.json", "key.dat",
                                                          "api_config.json", "sync_status.json"};

bool is_secret(const std::string& name) {
    return std::find(secret_files.begin(), secret_files.end(), name) != secret_files.end();
}

platform::FileAccess access_for(const fs::path& path) {
    return is_secret(path.filename().string()) ? platform::FileAccess::owner_only : platform::FileAccess::shared;
}

// Kept from every other user as well: the log and its rotated files, the copies of
// damaged files, and the lock files that anyone who can open could hold.
bool is_private(const std::string& name) {
    return is_secret(name) || name == "sync.log" || name.starts_with("sync.log.") ||
           name.find(".damaged-") != std::string::npos || name.ends_with(".lock");
}

// Scalars other than floating numbers in nlohmann's own text, with every
// non-ASCII character escaped.
std::string scalar_text(const Json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            throw std::runtime_error("A JSON file cannot hold the number " + value.dump());
        }
        return float_text(number);
    }
    return value.dump(-1, ' ', true);
}

void write_value(std::string& out, const Json& value, std::size_t depth, std::string_view eol) {
    if (!value.is_structured()) {
        out += scalar_text(value);
        return;
    }
    const bool object = value.is_object();
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? '{' : '[';
    out += eol;
    std::size_t left = value.size();
    for (auto member = value.begin(); member != value.end(); ++member) {
        for (std::size_t level = 0; level <= depth; ++level) {
            out += indent_unit;
        }
        if (object) {
            out += Json(member.key()).dump(-1, ' ', true);
            out += ": ";
        }
        write_value(out, member.value(), depth + 1, eol);
        if (--left > 0) {
            out += ',';
        }
        out += eol;
    }
    for (std::size_t level = 0; level < depth; ++level) {
        out += indent_unit;
    }
    out += object ? '}' : ']';
}

// "line L, column C" of the 1-based byte position `byte`.
std::string position_text(std::string_view text, std::size_t byte) {
    const std::string_view before = text.substr(0, byte == 0 ? 0 : std::min(byte - 1, text.size()));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where nesting first passes max_json_depth, found without recursing.
std::optional<std::string> nesting_damage(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) {
                return position_text(text, at + 1) + ": nested deeper than " + std::to_string(max_json_depth) +
                       " levels";
            }
        } else if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return std::nullopt;
}

// The parser's reason without the bytes it last read, which may be part of a secret.
std::string parse_error_reason(const Json::parse_error& error, std::string_view text) {
    std::string reason = error.what();
    const std::string_view marker = ": ";
    const auto column = reason.find(", column ");
    if (column != std::string::npos) {
        const auto start = reason.find(marker, column);
        if (start != std::string::npos) reason.erase(0, start + marker.size());
    }
    const auto last_read = reason.find("; last read: '");
    if (last_read != std::string::npos) {
        const auto expected = reason.rfind("'; expected ");
        reason.erase(last_read, expected == std::string::npos || expected < last_read ? std::string::npos
                                                                                      : expected + 1 - last_read);
    }
    return position_text(text, error.byte) + ": " + reason;
}

}  // namespace

StoredText read_stored_text(const fs::path& path) {
    StoredText stored;
    std::error_code error;
    // A folder or device in a file's place is no stored file; saving over it fails.
    if (!fs::is_regular_file(path, error)) return stored;
    stored.exists = true;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            stored.failure = "it cannot be opened";
            return stored;
        }
        stored.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) stored.failure = "it cannot be read";
    } catch (const std::ios_base::failure&) {
        // A read error such as a folder in the file's place.
        stored.failure = "it cannot be read";
    }
    return stored;
}

ParsedJson parse_stored_json(std::string_view text) {
    if (text.starts_with(byte_order_mark)) return {Json(), "line 1, column 1: it starts with a byte-order mark"};
    if (auto too_deep = nesting_damage(text)) return {Json(), std::move(too_deep)};
    try {
        // The parser rejects ill-formed UTF-8 as well as text that is not JSON.
        return {Json::parse(text), std::nullopt};
    } catch (const Json::parse_error& e) {
        return {Json(), parse_error_reason(e, text)};
    } catch (const Json::exception& e) {
        // A number beyond what a double holds: the parser gives no position.
        std::string reason = e.what();
        const auto label_end = reason.find("] ");
        return {Json(), label_end == std::string::npos ? reason : reason.substr(label_end + 2)};
    }
}

Json load_json(const fs::path& path, const Json& fallback) {
    const StoredText stored = read_stored_text(path);
    if (!stored.exists) {
        note_damage(path, {}, std::nullopt);
        return fallback;
    }
    if (stored.failure) {
        note_damage(path, stored.text, stored.failure);
        return fallback;
    }
    ParsedJson parsed = parse_stored_json(stored.text);
    note_damage(path, stored.text, parsed.damage);
    return parsed.damage ? fallback : std::move(parsed.value);
}

std::string dump_stored_json(const Json& value) {
    std::string text;
    try {
        write_value(text, value, 0, platform::line_ending());
    } catch (const Json::exception& e) {
        throw std::runtime_error(std::string("Cannot write JSON text: ") + e.what());
    }
    return text;
}

void save_json(const fs::path& path, const Json& value) {
    const std::string text = dump_stored_json(value);
    std::error_code error;
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path(), error);
    }
    if (error) {
        throw std::runtime_error("Cannot create the folder " + path.parent_path().string() + ": " + error.message());
    }
    keep_damaged_before_replace(path);
    platform::write_replacing(path, text, access_for(path));
}

void restrict_secret_files(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kind_error;
        if (entry->is_regular_file(kind_error) && is_private(entry->path().filename().string())) {
            platform::restrict_to_owner(entry->path());
        }
    }
    if (error) throw std::runtime_error("Cannot list " + folder.string() + ": " + error.message());
}

}  // namespace mlv::config
