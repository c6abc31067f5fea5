#include "engine/http/headers.h"

#include <algorithm>
#include <array>

#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

// Every line break the header text may use, CR LF before CR.
constexpr std::array<std::string_view, 11> line_breaks{
    "\r\n", "\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9",
};

std::size_t line_break_at(std::string_view text, std::size_t position) {
    for (const auto line_break : line_breaks)
        if (text.substr(position, line_break.size()) == line_break) return line_break.size();
    return 0;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const auto length = line_break_at(text, i); length > 0) {
            lines.push_back(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

Headers _parse_headers(std::string_view headers_text) {
    Headers headers;
    for (const auto raw_line : split_lines(headers_text)) {
        const auto line = trim_blanks(raw_line);
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) continue;
        std::string name(trim_blanks(line.substr(0, colon)));
        std::string value(trim_blanks(line.substr(colon + 1)));
        const auto existing = std::find_if(headers.begin(), headers.end(),
                                           [&](const auto& header) { return header.first == name; });
        if (existing != headers.end()) existing->second = std::move(value);
        else headers.emplace_back(std::move(name), std::move(value));
    }
    return headers;
}

void apply_content_type(Headers& headers, const std::string& content_type) {
    const auto is_content_type = [](const auto& header) {
        return same_name_ignoring_case(header.first, "Content-Type");
    };
    const auto first = std::find_if(headers.begin(), headers.end(), is_content_type);
    if (first == headers.end()) {
        headers.emplace_back("Content-Type", content_type);
        return;
    }
    const auto last = std::find_if(headers.rbegin(), headers.rend(), is_content_type);
    if (last.base() - 1 != first) first->second = std::move(last->second);
    headers.erase(std::remove_if(std::next(first), headers.end(), is_content_type), headers.end());
}

}  // namespace mlv::engine
