#include "engine/watermark/last_run_filters.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;

constexpr std::int64_t second = 1'000'000;

Rows column_rows(const std::string& column, const std::vector<Value>& values) {
    Rows rows;
    for (const auto& value : values) rows.push_back({{"other", std::int64_t{1}}, {column, value}});
    return rows;
}

struct Outcome {
    Json api_config;
    std::vector<std::string> lines;
    std::vector<Json> handed_back;
};

Outcome advance(Json api_config, const Rows& rows, bool failing_hand_back = false) {
    Outcome outcome;
    test::RecordingLogger logger;
    _update_last_run_filters(api_config, rows, logger, [&](const Json& changed) {
        if (failing_hand_back) throw std::runtime_error("disk full");
        outcome.handed_back.push_back(changed);
    });
    outcome.api_config = std::move(api_config);
    outcome.lines = logger.lines();
    return outcome;
}

TEST(LastRunFilters, DecisionsPerColumn) {
    struct Case {
        const char* what;
        Json current;
        std::vector<Value> values;
        std::string shown_current;
        std::string new_max;
        bool moves;
    };
    const DateTime may1{{2024, 5, 1}, {8, 0, 0, 0}};
    const DateTime may2{{2024, 5, 2}, {8, 0, 0, 0}};
    const std::vector<Case> cases{
        {"integers move up", "99", {std::int64_t{99}, std::int64_t{100}}, "99", "100", true},
        {"text orders by character", "99", {Text{"99"}, Text{"100"}}, "99", "99", false},
        {"15 vs 15.0 is no change", "15", {15.0}, "15", "15.0", false},
        {"numbers never move down", "200", {std::int64_t{100}}, "200", "100", false},
        {"empty current always moves", "", {std::int64_t{-5}}, "", "-5", true},
        {"blank current counts as empty", "   ", {std::int64_t{-5}}, "", "-5", true},
        {"null current counts as empty", nullptr, {Text{"a"}}, "", "a", true},
        {"hand-edited number", 99, {std::int64_t{100}}, "99", "100", true},
        {"hand-edited float", 15.0, {std::int64_t{15}}, "15.0", "15", false},
        {"exponent current", "1e3", {std::int64_t{999}}, "1e3", "999", false},
        {"exponent current passed", "1e3", {std::int64_t{1001}}, "1e3", "1001", true},
        {"date-time moves forward", "2024-05-01T08:00:00", {may1, may2}, "2024-05-01T08:00:00",
         "2024-05-02T08:00:00", true},
        {"older date-time text also replaces", "2024-06-01T00:00:00", {may2, may1}, "2024-06-01T00:00:00",
         "2024-05-02T08:00:00", true},
        {"equal date-time stays", "2024-05-02T08:00:00", {may2}, "2024-05-02T08:00:00", "2024-05-02T08:00:00",
         false},
        {"dates", "2024-05-01", {Date{2024, 5, 3}, Date{2023, 12, 31}}, "2024-05-01", "2024-05-03", true},
        {"decimals numerically", "9.50", {Decimal{"9.50", 2}, Decimal{"10.25", 2}}, "9.50", "10.25", true},
        {"unsigned beyond 2^63 exactly", "18446744073709551614", {std::uint64_t{18446744073709551615ULL}},
         "18446744073709551614", "18446744073709551615", true},
        {"beyond double precision", "9007199254740993", {std::int64_t{9007199254740992}}, "9007199254740993",
         "9007199254740992", false},
        {"first of equal numbers wins", "1", {std::int64_t{15}, 15.0}, "1", "15", true},
        {"non-number current moves on difference", "abc", {std::int64_t{5}}, "abc", "5", true},
        {"non-number new moves down too", "50", {Text{"40a"}}, "50", "40a", true},
        {"text trimmed", "", {Text{"  Gate 7  "}}, "", "Gate 7", true},
        {"durations chronologically", "", {Duration{-1 * second}, Duration{(26 * 3600 + 5 * 60) * second}}, "",
         "1 day, 2:05:00", true},
        {"times of day", "08:00:00", {TimeOfDay{9, 0, 0, 1}, TimeOfDay{8, 30, 0, 0}}, "08:00:00",
         "09:00:00.000001", true},
        {"booleans among numbers", "0", {false, true}, "0", "True", true},
        {"nulls left out", "1", {Null{}, std::int64_t{2}, Null{}}, "1", "2", true},
    };
    for (const auto& c : cases) {
        Json filters = Json::object();
        filters["col"] = c.current;
        filters["other"] = "5";
        const Json config{{"url", "http://127.0.0.1/api"}, {"last_run_filters", filters}};
        const auto outcome = advance(config, column_rows("col", c.values));

        std::vector<std::string> expected{"\U0001F50D Updating Last Run Filters for: http://127.0.0.1/api",
                                          "Column 'col': Current='" + c.shown_current + "', New Max='" +
                                              c.new_max + "'"};
        if (c.moves) expected.push_back("\u2705 UPDATED: col \u2192 " + c.new_max + " (was " + c.shown_current + ")");
        expected.push_back("Column 'other': Current='5', New Max='1'");
        if (c.moves) expected.push_back("\u2705 Last Run Filters successfully saved.");
        EXPECT_EQ(outcome.lines, expected) << c.what;
        const Json& stored = outcome.api_config["last_run_filters"]["col"];
        if (c.moves)
            EXPECT_EQ(stored, c.new_max) << c.what;
        else
            EXPECT_EQ(stored, c.current) << c.what;
        EXPECT_EQ(outcome.handed_back.size(), c.moves ? 1u : 0u) << c.what;
    }
}

TEST(LastRunFilters, ColumnsWithoutValuesOrComparableValuesKeepTheirWatermark) {
    Rows rows{
        {{"LogTime", DateTime{{2024, 5, 2}, {8, 0, 0, 0}}}, {"Gate", Text{"7"}}, {"Id", std::int64_t{4}}},
        {{"LogTime", Date{2024, 5, 3}}, {"Gate", std::int64_t{8}}, {"Id", Null{}}},
    };
    Json filters = Json::object();
    filters["LogTime"] = "2024-05-01T00:00:00";
    filters["Gate"] = "1";
    filters["Missing"] = "x";
    filters["logtime"] = "y";
    filters["Id"] = "3";
    const auto outcome = advance(Json{{"url", "https://u:secret@127.0.0.1/api"}, {"last_run_filters", filters}}, rows);

    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{
                  "\U0001F50D Updating Last Run Filters for: https://u:***@127.0.0.1/api",
                  "Filter update error for column 'LogTime': cannot compare date with date-time",
                  "Filter update error for column 'Gate': cannot compare whole number with text",
                  "Column 'Missing': No valid values found in fetched rows.",
                  "Column 'logtime': No valid values found in fetched rows.",
                  "Column 'Id': Current='3', New Max='4'",
                  "\u2705 UPDATED: Id \u2192 4 (was 3)",
                  "\u2705 Last Run Filters successfully saved.",
              }));
    filters["Id"] = "4";
    EXPECT_EQ(outcome.api_config["last_run_filters"], filters);
    ASSERT_EQ(outcome.handed_back.size(), 1u);
    EXPECT_EQ(outcome.handed_back[0], outcome.api_config);
}

TEST(LastRunFilters, NothingToDoWithoutFilters) {
    const Rows rows = column_rows("Id", {std::int64_t{5}});
    for (const Json& config : {Json{{"url", "http://x"}}, Json{{"url", "http://x"}, {"last_run_filters", Json::object()}}}) {
        const auto outcome = advance(config, rows);
        EXPECT_TRUE(outcome.lines.empty());
        EXPECT_TRUE(outcome.handed_back.empty());
        EXPECT_EQ(outcome.api_config, config);
    }
}

TEST(LastRunFilters, FailedHandBackIsAWarningAndKeepsTheAdvance) {
    const auto outcome = advance(Json{{"url", "http://x"}, {"last_run_filters", {{"Id", "1"}}}},
                                 column_rows("Id", {std::int64_t{5}}), true);
    EXPECT_EQ(outcome.lines.back(), "Warning: Failed to save updated filters: disk full");
    EXPECT_EQ(outcome.api_config["last_run_filters"]["Id"], "5");
}

TEST(LastRunFilters, WithoutCallbackNothingIsHandedBack) {
    Json config{{"url", "http://x"}, {"last_run_filters", {{"Id", "1"}}}};
    test::RecordingLogger logger;
    _update_last_run_filters(config, column_rows("Id", {std::int64_t{5}}), logger, {});
    EXPECT_EQ(config["last_run_filters"]["Id"], "5");
    EXPECT_EQ(logger.lines().back(), "\u2705 UPDATED: Id \u2192 5 (was 1)");
}

}  // namespace
}  // namespace mlv::engine
