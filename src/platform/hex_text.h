#pragma once
// Bytes written as hexadecimal digits, two per byte, the high half first: the one
// encoder behind random names, configuration ids, digests and percent escapes.

#include <string>
#include <string_view>

namespace mlv::platform {

inline constexpr std::string_view lower_hex_digits = "0123456789abcdef";
inline constexpr std::string_view upper_hex_digits = "0123456789ABCDEF";

// Writes the two digits of `byte` at `out`; returns the position after them.
inline char* put_hex(char* out, unsigned char byte, std::string_view digits = lower_hex_digits) {
    *out++ = digits[byte >> 4];
    *out++ = digits[byte & 0x0F];
    return out;
}

// `bytes` in lower-case digits.
inline std::string hex_text(std::string_view bytes) {
    std::string out(bytes.size() * 2, '\0');
    char* next = out.data();
    for (const char byte : bytes) next = put_hex(next, static_cast<unsigned char>(byte));
    return out;
}

}  // namespace mlv::platform
