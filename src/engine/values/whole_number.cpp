/*
 * Reads a JSON value as a long long according to its stored type: integers directly, doubles and
 * texts through a helper each. A value out of range becomes the nearest limit, while one that does
 * not read as a number gives nullopt, so callers can tell the two apart.
 */
#include "engine/values/whole_number.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace mlv::engine {
namespace {

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<long long> from_double(double value) {
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    const double cut = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (cut >= 9223372036854775808.0) {
        return kMax;
    }
    if (cut < -9223372036854775808.0) {
        return kMin;
    }
    return static_cast<long long>(cut);
}

std::optional<long long> from_text(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A blank text or a lone sign has no digits to read.
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate toward the sign so that the most negative value is reachable.
    long long result = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // The rest is still checked after saturating, so a long run of digits with a letter at its
        // end gives nullopt and not a limit.
        if (saturated) {
            continue;
        }
        if (negative) {
            // Tests before multiplying, since signed overflow is undefined. With
            // -922337203685477580 so far, a further 8 passes and gives exactly kMin, while a 9
            // saturates.
            if (result < (kMin + digit) / 10) {
                saturated = true;
                result = kMin;
                continue;
            }
            result = result * 10 - digit;
        } else {
            if (result > (kMax - digit) / 10) {
                saturated = true;
                result = kMax;
                continue;
            }
            result = result * 10 + digit;
        }
    }
    return result;
}

}  // namespace

std::optional<long long> whole_number(const config::Json& value) {
    switch (value.type()) {
    case config::Json::value_t::number_integer: return value.get<long long>();
    case config::Json::value_t::number_unsigned: {
        const auto number = value.get<unsigned long long>();
        return number > static_cast<unsigned long long>(kMax) ? kMax : static_cast<long long>(number);
    }
    case config::Json::value_t::number_float: return from_double(value.get<double>());
    case config::Json::value_t::string: return from_text(value.get_ref<const std::string&>());
    default: return std::nullopt;
    }
}

}  // namespace mlv::engine
