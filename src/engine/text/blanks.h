#pragma once
// Trimming of blanks around setting texts, header lines and watermarks: the ASCII
// white-space characters, the information separators 0x1C-0x1F included.

#include <string>
#include <string_view>

namespace mlv::engine {

inline constexpr std::string_view blank_characters = " \t\n\v\f\r\x1c\x1d\x1e\x1f";

inline std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(blank_characters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blank_characters);
    return text.substr(first, last - first + 1);
}

inline std::string trimmed(std::string_view text) { return std::string(trim_blanks(text)); }

}  // namespace mlv::engine
