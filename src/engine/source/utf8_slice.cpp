#include "engine/source/utf8_slice.h"

namespace mlv::engine {
namespace {

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// Byte offset where character number `index` starts (or the end of the text).
std::size_t offset_of(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_character(text[i])) {
            if (seen == index) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

std::string utf8_slice(std::string_view text, std::size_t from, std::size_t count) {
    const std::size_t begin = offset_of(text, from);
    const std::string_view rest = text.substr(begin);
    return std::string(rest.substr(0, offset_of(rest, count)));
}

}  // namespace mlv::engine
