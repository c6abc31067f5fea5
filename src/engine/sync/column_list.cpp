#include "engine/sync/column_list.h"

#include <cstdio>
#include <set>
#include <string_view>

namespace mlv::engine {
namespace {

// Single quotes unless the name holds a single quote and no double quote.
std::string quoted(const std::string& name) {
    const bool double_quotes = name.find('\'') != std::string::npos && name.find('"') == std::string::npos;
    const char quote = double_quotes ? '"' : '\'';
    std::string out(1, quote);
    for (unsigned char c : name) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += quote;
    return out;
}

}  // namespace

std::string quoted_column_list(const Row& row) {
    // A name the result holds twice (two joined tables) is one key of the row, at its first place.
    std::set<std::string_view> seen;
    std::string out = "[";
    for (const auto& [column, value] : row) {
        if (!seen.insert(column).second) continue;
        if (seen.size() > 1) out += ", ";
        out += quoted(column);
    }
    out += "]";
    return out;
}

}  // namespace mlv::engine
