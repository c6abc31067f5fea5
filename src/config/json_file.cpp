#include "config/json_file.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "config/float_text.h"
#include "config/os.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view indent_unit = "  ";

// Files that hold secrets are readable by their owner only.
constexpr std::array<std::string_view, 3> secret_files = {"db_config.json", "installation.json", "key.dat"};

os::FileAccess access_for(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const std::string_view secret : secret_files) {
        if (name == secret) {
            return os::FileAccess::owner_only;
        }
    }
    return os::FileAccess::shared;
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

}  // namespace

Json load_json(const fs::path& path, const Json& fallback) {
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return fallback;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return fallback;
        }
    } catch (const std::ios_base::failure&) {
        // A read error such as a folder in the file's place.
        return fallback;
    }
    if (text.starts_with(byte_order_mark)) {
        return fallback;
    }
    // The parser rejects ill-formed UTF-8 as well as text that is not JSON.
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? fallback : value;
}

std::string dump_stored_json(const Json& value) {
    std::string text;
    try {
        write_value(text, value, 0, os::line_ending());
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
    os::write_replacing(path, text, access_for(path));
}

}  // namespace mlv::config
