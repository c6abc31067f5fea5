// The look-back start of each cursor kind, and dates beyond the future tolerance.

#include "engine/watermark/cursor_position.h"

#include <gtest/gtest.h>

namespace mlv::engine {
namespace {

TEST(CursorPosition, LookBackStartsOfEachKind) {
    struct Case {
        std::string watermark, kind;
        double amount;
        std::optional<std::string> start;
    };
    const Case cases[] = {
        {"2024-05-01T08:00:00", "date-time", 3600, "2024-05-01T07:00:00"},
        {"2024-03-01T00:30:00.250000", "date-time", 86400, "2024-02-29T00:30:00.250000"},
        {"2024-01-01T00:00:00", "date-time", 1, "2023-12-31T23:59:59"},
        // A date goes back to the whole day that holds the start.
        {"2024-05-10", "date", 3600, "2024-05-09"},
        {"2024-05-10", "date", 2 * 86400, "2024-05-08"},
        {"1500", "", 200, "1300"},
        {"-5", "", 10, "-15"},
        {"9007199254740993", "", 1, "9007199254740992"},
        {"10.75", "", 0.5, "10"},
        {"wab", "", 5, std::nullopt},
        {"0x80", "bytes", 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(text_before(c.watermark, c.kind, c.amount), c.start) << c.watermark;
}

TEST(CursorPosition, OnlyDatesLaterThanTheLatestAreFuture) {
    const double latest = *cursor_position(DateTime{{2024, 5, 2}, {12, 0, 0, 0}});
    EXPECT_TRUE(dated_after(DateTime{{2031, 1, 1}, {0, 0, 0, 0}}, latest));
    EXPECT_TRUE(dated_after(DateTime{{2024, 5, 2}, {12, 0, 0, 1}}, latest));
    EXPECT_FALSE(dated_after(DateTime{{2024, 5, 2}, {12, 0, 0, 0}}, latest));
    EXPECT_TRUE(dated_after(Date{2024, 5, 3}, latest));
    EXPECT_FALSE(dated_after(Date{2024, 5, 2}, latest));
    EXPECT_FALSE(dated_after(std::int64_t{99999999999}, latest));
    EXPECT_FALSE(dated_after(Text{"2031-01-01"}, latest));
}

TEST(CursorPosition, LookbackKeyReadsPositiveNumbersOnly) {
    using config::Json;
    EXPECT_EQ(lookback_amount(Json{{"lookback", 259200}}), 259200.0);
    EXPECT_EQ(lookback_amount(Json{{"lookback", " 60 "}}), 60.0);
    for (const Json& absent : {Json::object(), Json{{"lookback", 0}}, Json{{"lookback", -5}}, Json{{"lookback", "x"}},
                               Json{{"lookback", nullptr}}})
        EXPECT_FALSE(lookback_amount(absent)) << absent.dump();
}

}  // namespace
}  // namespace mlv::engine
