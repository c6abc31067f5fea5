#pragma once
// Exact decimal numbers for watermark decisions: no rounding, so large whole numbers
// (BIGINT ids beyond 2^53) and long decimals still order correctly.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace mlv::engine {

// sign * 0.d1d2d3... * 10^exponent, digits without leading or trailing zeros; zero has
// no digits.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// A text without surrounding blanks that is an optionally signed decimal number with an
// optional fraction and an optional exponent (15, -3.5, .5, 20240501, 1e3); otherwise
// nothing. Dates and times written with "-" or ":" are never numbers.
std::optional<DecimalNumber> read_number(std::string_view text);

std::strong_ordering compare_numbers(const DecimalNumber& a, const DecimalNumber& b);

}  // namespace mlv::engine
