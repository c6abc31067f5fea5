#include "engine/source/column_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

namespace mlv::engine {
namespace {

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Reads a run of digits at the front of `text` and removes it.
bool take_number(std::string_view& text, std::int64_t& number) {
    std::size_t length = 0;
    number = 0;
    while (length < text.size() && length < 12 && std::isdigit(static_cast<unsigned char>(text[length])) != 0) {
        number = number * 10 + (text[length] - '0');
        ++length;
    }
    text.remove_prefix(length);
    return length > 0;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

double from_single_precision(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double result = value;
    std::from_chars(text, end, result);
    return result;
}

Decimal decimal_from_text(std::string_view text, int scale) {
    std::string_view rest = text;
    std::string sign;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        if (rest.front() == '-') {
            sign = "-";
        }
        rest.remove_prefix(1);
    }
    const auto point = rest.find('.');
    std::string whole(rest.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : rest.substr(point + 1));
    if (!all_digits(whole) || !all_digits(fraction) || (whole.empty() && fraction.empty())) {
        return Decimal{std::string(text), scale};
    }
    if (whole.empty()) {
        whole = "0";
    }
    if (fraction.size() < static_cast<std::size_t>(std::max(scale, 0))) {
        fraction.append(static_cast<std::size_t>(scale) - fraction.size(), '0');
    }
    std::string digits = sign + whole;
    if (!fraction.empty()) {
        digits += "." + fraction;
    }
    return Decimal{digits, static_cast<int>(fraction.size())};
}

Value time_from_text(std::string_view text) {
    std::string_view rest = text;
    const bool negative = take(rest, '-');
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    if (!take_number(rest, hours) || !take(rest, ':') || !take_number(rest, minutes) || !take(rest, ':') ||
        !take_number(rest, seconds) || minutes > 59 || seconds > 59) {
        return Text{std::string(text)};
    }
    std::int64_t microseconds = 0;
    if (take(rest, '.')) {
        const std::string_view fraction = rest;
        if (fraction.empty() || !all_digits(fraction)) {
            return Text{std::string(text)};
        }
        for (std::size_t i = 0; i < 6; ++i) {
            microseconds = microseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        }
        rest = {};
    }
    if (!rest.empty()) {
        return Text{std::string(text)};
    }
    if (negative || hours >= 24) {
        const std::int64_t total = ((hours * 60 + minutes) * 60 + seconds) * 1'000'000 + microseconds;
        return Duration{negative ? -total : total};
    }
    return TimeOfDay{static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds),
                     static_cast<int>(microseconds)};
}

}  // namespace mlv::engine
