/*
 * Puts two row values in order. When both count as numbers, each is reduced to a key and the keys
 * are compared as decimals, whatever alternatives they came from. Other pairs go through
 * std::visit, which picks an overload when both sides hold the same kind and throws otherwise.
 * Nothing is kept between calls.
 */
#include "engine/watermark/value_order.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/values/text_form.h"
#include "engine/watermark/decimal_number.h"

namespace mlv::engine {
namespace {

// Names of the Value alternatives, in their order.
constexpr std::array<const char*, std::variant_size_v<Value>> kind_names{
    "null", "text",  "whole number", "whole number", "float",    "decimal",
    "boolean", "date", "date-time", "time of day", "duration", "bytes",
};

[[noreturn]] void incomparable(const Value& a, const Value& b) {
    // The variant index picks the name, so a new Value alternative needs its entry in kind_names
    // at the same place; an entry left out would be a null pointer here.
    throw std::runtime_error(std::string("cannot compare ") + kind_names[a.index()] + " with " + kind_names[b.index()]);
}

bool is_number(const Value& value) {
    return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<std::uint64_t>(value) ||
           std::holds_alternative<double>(value) || std::holds_alternative<Decimal>(value) ||
           std::holds_alternative<bool>(value);
}

// A number on the extended line: infinities first by their side, then exact decimals.
struct NumberKey {
    // -1, 0 or 1; `finite` counts only when this is 0.
    int infinity = 0;
    DecimalNumber finite;
};

NumberKey number_key(const Value& value) {
    // A boolean becomes 1 or 0, so true equals the whole number 1.
    if (const auto* flag = std::get_if<bool>(&value)) return {0, *read_number(*flag ? "1" : "0")};
    if (const auto* real = std::get_if<double>(&value)) {
        // NaN has no place in a strong order, so it is refused before its text is read.
        if (std::isnan(*real)) throw std::runtime_error("cannot compare a NaN float");
        if (std::isinf(*real)) return {*real > 0 ? 1 : -1, {}};
    }
    // Going through text keeps whole numbers above 2^53 apart, which a conversion to double could
    // round together.
    const auto number = read_number(text_form(value));
    if (!number) throw std::runtime_error("unreadable number " + text_form(value));
    return {0, *number};
}

std::strong_ordering compare_number_values(const Value& a, const Value& b) {
    const NumberKey key_a = number_key(a);
    const NumberKey key_b = number_key(b);
    // Minus infinity against 5 gives -1 <=> 0, less; two equal infinities give 1 <=> 1, equal,
    // without looking at `finite`.
    if (key_a.infinity != key_b.infinity || key_a.infinity != 0) return key_a.infinity <=> key_b.infinity;
    return compare_numbers(key_a.finite, key_b.finite);
}

struct SameKindOrder {
    std::strong_ordering operator()(const Text& a, const Text& b) const { return a.utf8.compare(b.utf8) <=> 0; }
    std::strong_ordering operator()(const Bytes& a, const Bytes& b) const { return a.data.compare(b.data) <=> 0; }
    std::strong_ordering operator()(const Date& a, const Date& b) const { return a <=> b; }
    std::strong_ordering operator()(const DateTime& a, const DateTime& b) const { return a <=> b; }
    std::strong_ordering operator()(const TimeOfDay& a, const TimeOfDay& b) const { return a <=> b; }
    std::strong_ordering operator()(const Duration& a, const Duration& b) const { return a <=> b; }
};

}  // namespace

std::strong_ordering compare_values(const Value& a, const Value& b) {
    // Must come before the visit: a whole number and a float have no common overload there and
    // would throw.
    if (is_number(a) && is_number(b)) return compare_number_values(a, b);
    return std::visit(
        [&](const auto& x, const auto& y) -> std::strong_ordering {
            // Settled at compile time for each pair of alternatives. Null has no overload, so even
            // two nulls throw.
            if constexpr (std::is_invocable_v<SameKindOrder, decltype(x), decltype(y)>)
                return SameKindOrder{}(x, y);
            else
                incomparable(a, b);
        },
        a, b);
}

}  // namespace mlv::engine
