#pragma once
// One database value as the client delivered it, one fetched row, and a column of it.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mlv::engine {

struct Null {
    bool operator==(const Null&) const = default;
};

struct Text {
    std::string utf8;
    bool operator==(const Text&) const = default;
};

// Fixed-point decimal: the digits as the server sent them ("-12.50") and the scale.
struct Decimal {
    std::string digits;
    int scale = 0;
    bool operator==(const Decimal&) const = default;
};

struct Date {
    int year = 1, month = 1, day = 1;
    auto operator<=>(const Date&) const = default;
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    auto operator<=>(const TimeOfDay&) const = default;
};

struct DateTime {
    Date date;
    TimeOfDay time;
    auto operator<=>(const DateTime&) const = default;
};

// Signed span in microseconds; MySQL TIME values may be negative or exceed a day.
struct Duration {
    std::int64_t microseconds = 0;
    auto operator<=>(const Duration&) const = default;
};

struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

using Value = std::variant<Null, Text, std::int64_t, std::uint64_t, double, Decimal, bool, Date, DateTime, TimeOfDay,
                           Duration, Bytes>;

// Columns in result order; names may repeat when a statement selects the same name twice.
using Row = std::vector<std::pair<std::string, Value>>;
using Rows = std::vector<Row>;

// A row behaves as a mapping: when a name repeats, its last value counts.
inline const Value* column_value(const Row& row, const std::string& column) {
    for (auto it = row.rbegin(); it != row.rend(); ++it)
        if (it->first == column) return &it->second;
    return nullptr;
}

}  // namespace mlv::engine
