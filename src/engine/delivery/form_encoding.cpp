/*
 * Builds a form-urlencoded request body from a payload, one name=value pair per field in payload
 * order. Both sides of a pair are escaped by the same routine, which appends straight to the body.
 */
#include "engine/delivery/form_encoding.h"

#include <array>
#include <variant>

#include "engine/values/text_form.h"
#include "platform/hex_text.h"

namespace mlv::engine {
namespace {

constexpr std::array<bool, 256> unreserved_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (const char c : {'-', '.', '_', '~'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

}  // namespace

void append_form_escaped(std::string& out, std::string_view text) {
    // Sized first, then written in place: bodies of thousands of rows stay one allocation.
    std::size_t escaped_size = 0;
    // Must count exactly what the second loop writes, or that loop would run past the string's
    // end: "a b&" takes 1 + 1 + 1 + 3 = 6 bytes and becomes "a+b%26".
    for (const char c : text) escaped_size += unreserved_bytes[static_cast<unsigned char>(c)] || c == ' ' ? 1 : 3;
    const std::size_t start = out.size();
    out.resize(start + escaped_size);
    char* next = out.data() + start;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved_bytes[byte]) {
            *next++ = c;
        } else if (c == ' ') {
            *next++ = '+';
        } else {
            *next++ = '%';
            next = platform::put_hex(next, byte, platform::upper_hex_digits);
        }
    }
}

std::string form_body(const Payload& payload) {
    std::string body;
    for (const auto& [name, value] : payload) {
        // Null fields are left out, while an empty text still gives "name=".
        if (std::holds_alternative<Null>(value)) continue;
        // A pair adds at least its '=', so an empty body means that none was written yet.
        if (!body.empty()) body += '&';
        append_form_escaped(body, name);
        body += '=';
        if (const auto* text = std::get_if<Text>(&value)) append_form_escaped(body, text->utf8);
        else append_form_escaped(body, text_form(value));
    }
    return body;
}

}  // namespace mlv::engine
