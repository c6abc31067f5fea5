/*
 * Renders one database value as text by visiting its variant: TextForm has an overload for each
 * alternative and hands decimals, durations and bytes to helpers of their own. The append_ helpers
 * add to a string their caller owns, so a date-time is a date, a 'T' and a clock written into one
 * buffer. Dates, clocks and day counts get their padding and sign from append_number. No state
 * outlives a call.
 */
#include "engine/values/text_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <variant>

#include "config/float_text.h"

namespace mlv::engine {
namespace {

constexpr std::int64_t micros_per_second = 1'000'000;
constexpr std::int64_t micros_per_day = 86'400 * micros_per_second;

// `width` is the least number of digits, the sign not counted, and a longer number is not cut: -5
// at width 2 gives "-05".
void append_number(std::string& out, std::int64_t value, int width) {
    std::array<char, 24> buffer{};
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative value defined, as its magnitude 2^63
    // does not fit a signed 64-bit number.
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr;
    if (negative) out += '-';
    for (auto digits = end - buffer.data(); digits < width; ++digits) out += '0';
    out.append(buffer.data(), end);
}

void append_clock(std::string& out, std::int64_t hours, int hour_width, int minute, int second, int microsecond) {
    append_number(out, hours, hour_width);
    out += ':';
    append_number(out, minute, 2);
    out += ':';
    append_number(out, second, 2);
    // A fraction takes all six digits, so 5000 microseconds read ".005000"; without the padding
    // they would read as half a second.
    if (microsecond != 0) {
        out += '.';
        append_number(out, microsecond, 6);
    }
}

void append_date(std::string& out, const Date& date) {
    append_number(out, date.year, 4);
    out += '-';
    append_number(out, date.month, 2);
    out += '-';
    append_number(out, date.day, 2);
}

// The server's digits with the column's scale: a missing leading zero or missing
// trailing zeros of the fraction are put in.
std::string decimal_text(const Decimal& decimal) {
    std::string_view digits = decimal.digits;
    std::string out;
    // A plus is dropped and a minus kept: "-.5" with scale 2 comes out as "-0.50".
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        if (digits.front() == '-') out += '-';
        digits.remove_prefix(1);
    }
    const auto point = digits.find('.');
    const auto whole = digits.substr(0, point);
    const auto fraction = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    out += whole.empty() ? "0" : whole;
    // The scale only widens the fraction: digits beyond it stay, and a negative scale counts as 0.
    const auto fraction_width = std::max(fraction.size(), static_cast<std::size_t>(std::max(decimal.scale, 0)));
    if (fraction_width > 0) {
        out += '.';
        out += fraction;
        out.append(fraction_width - fraction.size(), '0');
    }
    return out;
}

// Python-style timedelta text: a floored day count, then a non-negative remainder.
std::string duration_text(const Duration& duration) {
    auto days = duration.microseconds / micros_per_day;
    auto rest = duration.microseconds % micros_per_day;
    // Division cuts toward zero, so minus one second first gives 0 days and a rest of -1,000,000;
    // borrowing a day turns that into -1 day and 86,399 seconds, written "-1 day, 23:59:59".
    if (rest < 0) {
        rest += micros_per_day;
        --days;
    }
    std::string out;
    if (days != 0) {
        append_number(out, days, 1);
        out += (days == 1 || days == -1) ? " day, " : " days, ";
    }
    const auto seconds = rest / micros_per_second;
    append_clock(out, seconds / 3600, 1, static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                 static_cast<int>(rest % micros_per_second));
    return out;
}

// A well-formed UTF-8 sequence starting with a lead byte in [first, last]: its length
// and the range its second byte must fall in (excluding overlongs and surrogates).
struct Utf8Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned char second_min, second_max;
};

// A single byte has no second byte to check, so its range of zeros is not read. Lead bytes in no
// range, such as 0x80 or 0xC0, start no sequence.
constexpr std::array<Utf8Lead, 9> utf8_leads{{
    {0x00, 0x7F, 1, 0, 0},
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

// Gives 0 when no well-formed sequence starts here. `bytes` must not be empty, since its first
// byte is read at once.
std::size_t valid_sequence_length(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    for (const auto& rule : utf8_leads) {
        if (lead < rule.first || lead > rule.last) continue;
        if (bytes.size() < rule.length) return 0;
        for (std::size_t i = 1; i < rule.length; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            const auto low = i == 1 ? rule.second_min : static_cast<unsigned char>(0x80);
            const auto high = i == 1 ? rule.second_max : static_cast<unsigned char>(0xBF);
            if (byte < low || byte > high) return 0;
        }
        return rule.length;
    }
    return 0;
}

std::string utf8_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto length = valid_sequence_length(bytes);
        out.append(bytes.substr(0, length));
        // A bad sequence loses one byte, not its whole length, so a good character right after it
        // survives: E2 82 41 drops E2, then 82, and keeps "A". The minimum of 1 also makes the
        // loop end.
        bytes.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

// The parameter types match the alternatives exactly, which keeps a bool from being written as a
// number.
struct TextForm {
    std::string operator()(const Null&) const { return {}; }
    std::string operator()(const Text& text) const { return text.utf8; }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(std::uint64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return config::float_text(number); }
    std::string operator()(const Decimal& decimal) const { return decimal_text(decimal); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
    std::string operator()(const Date& date) const {
        std::string out;
        append_date(out, date);
        return out;
    }
    std::string operator()(const DateTime& stamp) const {
        std::string out;
        append_date(out, stamp.date);
        out += 'T';
        append_clock(out, stamp.time.hour, 2, stamp.time.minute, stamp.time.second, stamp.time.microsecond);
        return out;
    }
    std::string operator()(const TimeOfDay& time) const {
        std::string out;
        append_clock(out, time.hour, 2, time.minute, time.second, time.microsecond);
        return out;
    }
    std::string operator()(const Duration& duration) const { return duration_text(duration); }
    std::string operator()(const Bytes& bytes) const { return utf8_text(bytes.data); }
};

}  // namespace

std::string text_form(const Value& value) { return std::visit(TextForm{}, value); }

}  // namespace mlv::engine
