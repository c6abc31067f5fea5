/*
 * Turns a double into text by taking the digits and exponent from std::to_chars and laying them
 * out again. NaN and infinities return early because they have no digits to split. What remains is
 * cut into sign, digits and decimal point position, and that position alone picks exponent or
 * plain form.
 */
#include "config/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace mlv::config {
namespace {

// Plain notation is used while the decimal point falls within these bounds
// (its position counted from the first significant digit).
constexpr int lowest_plain_point = -3;
constexpr int highest_plain_point = 16;

}  // namespace

std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Shortest round-trip digits, as d.ddde+XX.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t exponent_at = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, exponent_at);
    // The exponent text carries its sign, as in "+16", which atoi accepts and std::from_chars
    // would reject.
    const int exponent = std::atoi(std::string(scientific.substr(exponent_at + 1)).c_str());

    std::string text;
    if (mantissa.front() == '-') {
        text = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits(mantissa.substr(0, 1));
    // A lone digit such as "5" has no fraction; "7.5" gives the digits "75".
    if (mantissa.size() > 2) {
        digits += mantissa.substr(2);
    }
    // For 7.5 the exponent 0 puts the point after one digit; for 0.0001 the exponent -4 gives -3,
    // so three zeros precede the 1.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());

    if (point < lowest_plain_point || point > highest_plain_point) {
        text += digits.substr(0, 1);
        if (count > 1) {
            text += "." + digits.substr(1);
        }
        const int magnitude = std::abs(exponent);
        text += exponent < 0 ? "e-" : "e+";
        text += (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    } else if (point <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= count) {
        text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace mlv::config
