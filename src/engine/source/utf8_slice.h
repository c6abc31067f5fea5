#pragma once
// Cutting UTF-8 text by characters rather than bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace mlv::engine {

// The characters [from, from + count) of `text`; shorter when the text ends first.
std::string utf8_slice(std::string_view text, std::size_t from, std::size_t count);

}  // namespace mlv::engine
