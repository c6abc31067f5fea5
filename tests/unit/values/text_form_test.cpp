#include "engine/values/text_form.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mlv::engine {
namespace {

struct Case {
    Value value;
    std::string text;
};

constexpr std::int64_t second = 1'000'000;

TEST(TextForm, EveryKindAsTabulated) {
    const std::vector<Case> cases{
        {Null{}, ""},
        {Text{"  Gate 7 \xc3\xa9 "}, "  Gate 7 \xc3\xa9 "},
        {std::int64_t{-42}, "-42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::uint64_t{9223372036854775808ULL}, "9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {2.5e16, "2.5e+16"},
        {1.2345678901234567e+20, "1.2345678901234567e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::nan(""), "nan"},
        {Decimal{"12.50", 2}, "12.50"},
        {Decimal{"-0.05", 2}, "-0.05"},
        {Decimal{"12.5", 2}, "12.50"},
        {Decimal{".5", 2}, "0.50"},
        {Decimal{"-.5", 1}, "-0.5"},
        {Decimal{"100", 0}, "100"},
        {true, "True"},
        {false, "False"},
        {Date{2024, 5, 1}, "2024-05-01"},
        {Date{5, 1, 2}, "0005-01-02"},
        {DateTime{{2024, 5, 2}, {8, 0, 0, 0}}, "2024-05-02T08:00:00"},
        {DateTime{{2024, 12, 31}, {23, 59, 59, 5}}, "2024-12-31T23:59:59.000005"},
        {TimeOfDay{10, 30, 0, 0}, "10:30:00"},
        {TimeOfDay{7, 5, 9, 123456}, "07:05:09.123456"},
        {Duration{0}, "0:00:00"},
        {Duration{(26 * 3600 + 5 * 60) * second}, "1 day, 2:05:00"},
        {Duration{-1 * second}, "-1 day, 23:59:59"},
        {Duration{-1 * second - second / 2}, "-1 day, 23:59:58.500000"},
        {Duration{(838 * 3600 + 59 * 60 + 59) * second}, "34 days, 22:59:59"},
        {Duration{-2 * 86400 * second}, "-2 days, 0:00:00"},
        {Duration{(5 * 3600 + 3 * 60 + 2) * second + 1}, "5:03:02.000001"},
        {Bytes{"abc"}, "abc"},
        // Bad bytes dropped: stray, overlong, surrogate, beyond U+10FFFF, truncated.
        {Bytes{"abc\xff\xfe"
               "d\xe2\x82\xac\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98\x80\xe2\x82"},
         "abcd\xe2\x82\xac\xf0\x9f\x98\x80"},
        {Bytes{"\xe2\x82"
               "A"},
         "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_form(c.value), c.text) << "kind index " << c.value.index();
}

}  // namespace
}  // namespace mlv::engine
