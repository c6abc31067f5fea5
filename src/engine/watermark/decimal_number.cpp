/*
 * Parses decimal text into a sign, a digit string and an exponent, and orders two such numbers
 * without going through floating point. The reader strips leading and trailing zeros, so equal
 * values get equal digits and exponents however they were written. The comparison relies on that
 * form and would misjudge a number built with stray zeros.
 */
#include "engine/watermark/decimal_number.h"

#include <algorithm>

#include "engine/text/blanks.h"

namespace mlv::engine {
namespace {

// Exponents beyond this bound order the same as the bound; it keeps the sums below
// far from overflow.
constexpr long long exponent_bound = 1'000'000'000'000'000LL;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - from;
}

int sign_of(const DecimalNumber& number) { return number.digits.empty() ? 0 : (number.negative ? -1 : 1); }

}  // namespace

std::optional<DecimalNumber> read_number(std::string_view text) {
    text = trim_blanks(text);
    std::size_t i = 0;
    DecimalNumber number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';

    const auto whole = text.substr(i, digit_run(text, i));
    i += whole.size();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        fraction = text.substr(i + 1, digit_run(text, i + 1));
        i += 1 + fraction.size();
    }
    // One side of the point may be empty, as in "5." and ".5", but a lone "." or sign is no
    // number.
    if (whole.empty() && fraction.empty()) return std::nullopt;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
        const auto exponent_digits = digit_run(text, i);
        if (exponent_digits == 0) return std::nullopt;
        for (const char c : text.substr(i, exponent_digits))
            exponent = std::min(exponent * 10 + (c - '0'), exponent_bound);
        if (exponent_negative) exponent = -exponent;
        i += exponent_digits;
    }
    // A leftover character refuses the whole text: "2024-05-01" stops at the dash after 2024.
    if (i != text.size()) return std::nullopt;

    std::string digits(whole);
    digits += fraction;
    const auto first = digits.find_first_not_of('0');
    // A fresh number drops the sign and exponent, so "-0" and "0e5" both equal "0".
    if (first == std::string::npos) return DecimalNumber{};
    // "0.050" gives the digits "0050" with `first` at 2, so the exponent is 1 - 2 = -1 and "5"
    // remains: 0.5 * 10^-1.
    number.exponent = static_cast<long long>(whole.size()) - static_cast<long long>(first) + exponent;
    number.digits = digits.substr(first, digits.find_last_not_of('0') - first + 1);
    return number;
}

std::strong_ordering compare_numbers(const DecimalNumber& a, const DecimalNumber& b) {
    const int sign_a = sign_of(a);
    const int sign_b = sign_of(b);
    if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
    auto magnitude = a.exponent <=> b.exponent;
    // With equal exponents the digits compare as text from the first decimal place: "12" sorts
    // before "123" as 0.12 before 0.123.
    if (magnitude == 0) magnitude = a.digits.compare(b.digits) <=> 0;
    // Two negatives order the other way round: -3 has the smaller magnitude and is greater than
    // -5.
    return sign_a > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace mlv::engine
