#include "engine/watermark/last_run_filters.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/watermark/row_fingerprint.h"
#include "support/engine_view.h"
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

Outcome advance(Json api_config, const Rows& rows, bool remember_delivered = false, bool failing_hand_back = false) {
    Outcome outcome;
    test::RecordingLogger logger;
    _update_last_run_filters(
        api_config, read_cursor(api_config), test::engine_view(api_config).url, rows, logger,
        [&](const Json& changed) {
            if (failing_hand_back) throw std::runtime_error("disk full");
            outcome.handed_back.push_back(changed);
        },
        remember_delivered);
    outcome.api_config = std::move(api_config);
    outcome.lines = logger.lines();
    return outcome;
}

// Rows arrive in the database's order: the watermark is the last row's value.
TEST(LastRunFilters, CursorTakesTheLastRowsValue) {
    struct Case {
        const char* what;
        Json current;
        std::vector<Value> values;
        std::string shown_current;
        std::string new_value;
        bool moves;
        std::string kind;
    };
    const DateTime may1{{2024, 5, 1}, {8, 0, 0, 0}};
    const DateTime may2{{2024, 5, 2}, {8, 0, 0, 0}};
    const std::vector<Case> cases{
        {"integers move up", "99", {std::int64_t{99}, std::int64_t{100}}, "99", "100", true, ""},
        {"text in the collation's order, not ours", "a", {Text{"b"}, Text{"C"}}, "a", "C", true, ""},
        {"15 vs 15.0 is no change", "15", {15.0}, "15", "15.0", false, ""},
        {"numbers never move down", "200", {std::int64_t{100}}, "200", "100", false, ""},
        {"empty current always moves", "", {std::int64_t{-5}}, "", "-5", true, ""},
        {"blank current counts as empty", "   ", {std::int64_t{-5}}, "", "-5", true, ""},
        {"null current counts as empty", nullptr, {Text{"a"}}, "", "a", true, ""},
        {"hand-edited number", 99, {std::int64_t{100}}, "99", "100", true, ""},
        {"hand-edited float", 15.0, {std::int64_t{15}}, "15.0", "15", false, ""},
        {"exponent current", "1e3", {std::int64_t{999}}, "1e3", "999", false, ""},
        {"exponent current passed", "1e3", {std::int64_t{1001}}, "1e3", "1001", true, ""},
        {"date-time moves forward",
         "2024-05-01T08:00:00",
         {may1, may2},
         "2024-05-01T08:00:00",
         "2024-05-02T08:00:00",
         true,
         "date-time"},
        {"equal date-time stays",
         "2024-05-02T08:00:00",
         {may2},
         "2024-05-02T08:00:00",
         "2024-05-02T08:00:00",
         false,
         "date-time"},
        {"date-time keeps its whole fraction",
         "",
         {DateTime{{2024, 5, 2}, {8, 0, 0, 7}}},
         "",
         "2024-05-02T08:00:00.000007",
         true,
         "date-time"},
        {"dates", "2024-05-01", {Date{2023, 12, 31}, Date{2024, 5, 3}}, "2024-05-01", "2024-05-03", true, "date"},
        {"bytes exactly, undecodable ones too",
         "",
         {Bytes{std::string("\x00\xff\x80", 3)}},
         "",
         "0x00FF80",
         true,
         "bytes"},
        {"decimals numerically", "9.50", {Decimal{"9.50", 2}, Decimal{"10.25", 2}}, "9.50", "10.25", true, ""},
        {"unsigned beyond 2^63 exactly",
         "18446744073709551614",
         {std::uint64_t{18446744073709551615ULL}},
         "18446744073709551614",
         "18446744073709551615",
         true,
         ""},
        {"beyond double precision",
         "9007199254740993",
         {std::int64_t{9007199254740992}},
         "9007199254740993",
         "9007199254740992",
         false,
         ""},
        {"text trimmed", "", {Text{"  Gate 7  "}}, "", "Gate 7", true, ""},
        {"durations",
         "",
         {Duration{-1 * second}, Duration{(26 * 3600 + 5 * 60) * second}},
         "",
         "1 day, 2:05:00",
         true,
         ""},
        {"times of day",
         "08:00:00",
         {TimeOfDay{8, 30, 0, 0}, TimeOfDay{9, 0, 0, 1}},
         "08:00:00",
         "09:00:00.000001",
         true,
         ""},
        {"trailing nulls left out", "1", {std::int64_t{2}, Null{}}, "1", "2", true, ""},
    };
    for (const auto& c : cases) {
        Json filters = Json::object();
        filters["col"] = c.current;
        filters["other"] = "5";
        const Json config{{"url", "http://127.0.0.1/api"}, {"last_run_filters", filters}};
        const auto outcome = advance(config, column_rows("col", c.values));

        std::vector<std::string> expected{
            "\U0001F50D Updating Last Run Filters for: http://127.0.0.1/api",
            "Column 'col': Current='" + c.shown_current + "', New Max='" + c.new_value + "'"};
        if (c.moves) expected.push_back("\u2705 UPDATED: col \u2192 " + c.new_value + " (was " + c.shown_current + ")");
        expected.push_back("Column 'other': filters only; the watermark is 'col'.");
        const bool hands_back = c.moves || !c.kind.empty();
        if (hands_back) expected.push_back("\u2705 Last Run Filters successfully saved.");
        EXPECT_EQ(outcome.lines, expected) << c.what;
        const Json& stored = outcome.api_config["last_run_filters"];
        EXPECT_EQ(stored["col"], c.moves ? Json(c.new_value) : c.current) << c.what;
        EXPECT_EQ(stored["other"], "5") << c.what;
        EXPECT_EQ(outcome.api_config.value("last_run_delivered", Json::object()).value("kind", ""), c.kind) << c.what;
        EXPECT_EQ(outcome.handed_back.size(), hands_back ? 1u : 0u) << c.what;
    }
}

TEST(LastRunFilters, RemembersTheRowsThatMayEqualTheNewValueAsAMultiset) {
    const Row early{{"Id", std::int64_t{4}}, {"Name", Text{"x"}}};
    const Row tie{{"Id", std::int64_t{5}}, {"Name", Text{"x"}}};
    const Row other_tie{{"Id", std::int64_t{5}}, {"Name", Text{"y"}}};
    const Json config{{"url", "http://x"}, {"last_run_filters", {{"Id", "3"}}}};

    const auto outcome = advance(config, {early, tie, other_tie, tie}, true);
    EXPECT_EQ(outcome.api_config["last_run_filters"]["Id"], "5");
    const Json expected{
        {"column", "Id"},
        {"value", "5"},
        {"kind", ""},
        {"rows", std::map<std::string, int>{{row_fingerprint(tie), 2}, {row_fingerprint(other_tie), 1}}}};
    EXPECT_EQ(outcome.api_config["last_run_delivered"], expected);
    ASSERT_EQ(outcome.handed_back.size(), 1u);

    // The same rows again (nothing new at the watermark): nothing to save.
    EXPECT_TRUE(advance(outcome.api_config, {tie, other_tie, tie}, true).handed_back.empty());

    // Text may be equal under the collation without being the same: every text row is kept.
    const auto text = advance(Json{{"url", "http://x"}, {"last_run_filters", {{"Name", ""}}}},
                              {{{"Name", Text{"b"}}}, {{"Name", Text{"B"}}}}, true);
    EXPECT_EQ(text.api_config["last_run_delivered"]["rows"].size(), 2u);
}

TEST(LastRunFilters, ColumnWithoutValuesKeepsItsWatermark) {
    Json filters = Json::object();
    filters["Missing"] = "x";
    filters["Id"] = "3";
    const auto outcome = advance(Json{{"url", "https://u:secret@127.0.0.1/api"}, {"last_run_filters", filters}},
                                 column_rows("Id", {std::int64_t{4}}));
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{
                                 "\U0001F50D Updating Last Run Filters for: https://***@127.0.0.1/api",
                                 "Column 'Missing': No valid values found in fetched rows.",
                                 "Column 'Id': filters only; the watermark is 'Missing'.",
                             }));
    EXPECT_EQ(outcome.api_config["last_run_filters"], filters);
    EXPECT_TRUE(outcome.handed_back.empty());
}

TEST(LastRunFilters, NothingToDoWithoutFilters) {
    const Rows rows = column_rows("Id", {std::int64_t{5}});
    for (const Json& config :
         {Json{{"url", "http://x"}}, Json{{"url", "http://x"}, {"last_run_filters", Json::object()}}}) {
        const auto outcome = advance(config, rows);
        EXPECT_TRUE(outcome.lines.empty());
        EXPECT_TRUE(outcome.handed_back.empty());
        EXPECT_EQ(outcome.api_config, config);
    }
}

TEST(LastRunFilters, FailedHandBackIsAWarningAndKeepsTheAdvance) {
    const auto outcome = advance(Json{{"url", "http://x"}, {"last_run_filters", {{"Id", "1"}}}},
                                 column_rows("Id", {std::int64_t{5}}), false, true);
    EXPECT_EQ(outcome.lines.back(), "Warning: Failed to save updated filters: disk full");
    EXPECT_EQ(outcome.api_config["last_run_filters"]["Id"], "5");
}

TEST(LastRunFilters, WithoutCallbackNothingIsHandedBack) {
    Json config{{"url", "http://x"}, {"last_run_filters", {{"Id", "1"}}}};
    test::RecordingLogger logger;
    _update_last_run_filters(config, read_cursor(config), test::engine_view(config).url,
                             column_rows("Id", {std::int64_t{5}}), logger, {});
    EXPECT_EQ(config["last_run_filters"]["Id"], "5");
    EXPECT_EQ(logger.lines().back(), "\u2705 UPDATED: Id \u2192 5 (was 1)");
}

}  // namespace
}  // namespace mlv::engine
