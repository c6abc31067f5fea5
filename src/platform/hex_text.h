#pragma once
// Bytes written as hexadecimal digits, two per byte, the high half first: the one
// encoder behind random names, configuration ids, digests and percent escapes, and its
// decoder.

#include <optional>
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

// The bytes that `text` spells in digits of either case; nothing when it is not
// hexadecimal or has an odd length.
inline std::optional<std::string> hex_bytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace mlv::platform
