#include "engine/values/whole_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace mlv::engine {
namespace {

using config::Json;

struct Case {
    Json stored;
    std::optional<long long> expected;
};

TEST(WholeNumber, ReadsStoredCounts) {
    constexpr long long max = std::numeric_limits<long long>::max();
    constexpr long long min = std::numeric_limits<long long>::min();
    const Case cases[] = {
        {Json(25), 25},
        {Json(-3), -3},
        {Json(0), 0},
        {Json(7.9), 7},
        {Json(-7.9), -7},
        {Json(0.5), 0},
        {Json("25"), 25},
        {Json("  +25\t"), 25},
        {Json(" -0025 "), -25},
        {Json("9223372036854775807"), max},
        {Json("-9223372036854775808"), min},
        {Json("123456789012345678901234"), max},
        {Json("-123456789012345678901234"), min},
        {Json(18446744073709551615ULL), max},
        {Json(1e300), max},
        {Json(-1e300), min},
        {Json("2 5"), std::nullopt},
        {Json("2.5"), std::nullopt},
        {Json("1e3"), std::nullopt},
        {Json("abc"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("  "), std::nullopt},
        {Json("+"), std::nullopt},
        {Json("--1"), std::nullopt},
        {Json("٣"), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json(true), std::nullopt},
        {Json(false), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object({{"a", 1}}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_number(c.stored), c.expected) << c.stored.dump();
    }
}

}  // namespace
}  // namespace mlv::engine
