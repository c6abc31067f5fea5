/*
 * Turns a column value into text and a kind name for storing, and that pair back into a typed
 * value for binding. watermark_text and watermark_kind produce the pair and bound_value reads it.
 * The readers expect fixed positions, and text that does not fit its kind is bound as plain text.
 */
#include "engine/watermark/watermark_value.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "platform/hex_text.h"

namespace mlv::engine {
namespace {

constexpr std::string_view bytes_prefix = "0x";

std::optional<Bytes> read_bytes(std::string_view text) {
    if (!text.starts_with(bytes_prefix)) return std::nullopt;
    auto data = platform::hex_bytes(text.substr(bytes_prefix.size()));
    if (!data) return std::nullopt;
    Bytes bytes;
    bytes.data = std::move(*data);
    return bytes;
}

// Reads `width` digits at `at` into `out`.
bool digits(std::string_view text, std::size_t at, std::size_t width, int& out) {
    if (at + width > text.size()) return false;
    // from_chars would accept a minus sign or stop early at a stray character, so each one is
    // checked first.
    for (std::size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

// YYYY-MM-DD
std::optional<Date> read_date(std::string_view text) {
    Date date;
    // The length test guards the fixed indexes. Longer text passes, because read_date_time reads
    // its date part through here.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, date.year) ||
        !digits(text, 5, 2, date.month) || !digits(text, 8, 2, date.day))
        return std::nullopt;
    return date;
}

// YYYY-MM-DDTHH:MM:SS with an optional fraction of up to six digits.
std::optional<DateTime> read_date_time(std::string_view text) {
    const auto date = read_date(text);
    // `time` refers into `value`, so the digits land directly in the result; a missing date is
    // rejected just below.
    DateTime value{date.value_or(Date{}), {}};
    TimeOfDay& time = value.time;
    if (!date || text.size() < 19 || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':' ||
        !digits(text, 11, 2, time.hour) || !digits(text, 14, 2, time.minute) || !digits(text, 17, 2, time.second))
        return std::nullopt;
    if (text.size() == 19) return value;
    // Cannot wrap: the length is at least 20 here. A trailing dot alone gives 0 and is refused.
    const std::size_t fraction = text.size() - 20;
    if (text[19] != '.' || fraction == 0 || fraction > 6 || !digits(text, 20, fraction, time.microsecond))
        return std::nullopt;
    // Scales the fraction to microseconds: ".5" reads as 5 and is multiplied five times to 500000,
    // ".123" becomes 123000.
    for (std::size_t i = fraction; i < 6; ++i) time.microsecond *= 10;
    return value;
}

}  // namespace

std::string watermark_text(const Value& value) {
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        // Sized in advance, two digits for each byte, so two bytes need 6 characters; put_hex then
        // writes in place.
        std::string text(bytes_prefix.size() + 2 * bytes->data.size(), '\0');
        char* next = std::copy(bytes_prefix.begin(), bytes_prefix.end(), text.data());
        for (const unsigned char byte : bytes->data) next = platform::put_hex(next, byte, platform::upper_hex_digits);
        return text;
    }
    return std::string(trim_blanks(text_form(value)));
}

std::string watermark_kind(const Value& value) {
    if (std::holds_alternative<Bytes>(value)) return "bytes";
    if (std::holds_alternative<DateTime>(value)) return "date-time";
    if (std::holds_alternative<Date>(value)) return "date";
    // The empty kind matches no branch of bound_value and so comes back as text.
    return "";
}

Value bound_value(const std::string& text, const std::string& kind) {
    if (kind == "bytes") {
        if (auto bytes = read_bytes(text)) return *bytes;
    } else if (kind == "date-time") {
        if (auto date_time = read_date_time(text)) return *date_time;
    } else if (kind == "date") {
        // The length test keeps a text with a time after the date from losing that time; it is
        // bound as text instead.
        if (auto date = read_date(text); date && text.size() == 10) return *date;
    }
    return Text{text};
}

}  // namespace mlv::engine
