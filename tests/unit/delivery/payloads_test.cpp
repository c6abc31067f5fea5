#include "engine/delivery/payloads.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/recording_logger.h"

namespace mlv::engine {
namespace {

using config::Json;

const Row punch{
    {"Id", std::int64_t{7}},
    {"UserId", Text{"E-100"}},
    {"logDate", DateTime{{2024, 5, 2}, {8, 0, 0, 0}}},
    {"stamp", DateTime{{2024, 5, 2}, {8, 0, 0, 250000}}},
    {"day", Date{2024, 5, 2}},
    {"worked", Duration{(26 * 3600 + 5 * 60) * std::int64_t{1'000'000}}},
    {"raw", Bytes{"ok\xff"}},
    {"amount", Decimal{"12.50", 2}},
    {"shift", TimeOfDay{10, 30, 0, 0}},
    {"rate", 1.5},
    {"active", true},
    {"big", std::uint64_t{18446744073709551615ULL}},
    {"note", Null{}},
    {"dup", Text{"first"}},
    {"dup", Text{"last"}},
};

TEST(BuildPayloads, ExpressionsAndValueConversion) {
    struct Case {
        Json expression;
        Value expected;
    };
    const std::vector<Case> cases{
        {"'HRMS'", Text{"HRMS"}},
        {"\"1\"", Text{"1"}},
        {"  'padded'  ", Text{"padded"}},
        {"'", Text{""}},
        {"''", Text{""}},
        {"'mixed\"", Null{}},
        {"", Null{}},
        {"   ", Null{}},
        {nullptr, Null{}},
        {"NoSuchColumn", Null{}},
        {"userid", Null{}},
        {"note", Null{}},
        {"UserId", Text{"E-100"}},
        {" UserId ", Text{"E-100"}},
        {"Id", std::int64_t{7}},
        {"logDate", Text{"2024-05-02T08:00:00"}},
        {"stamp", Text{"2024-05-02T08:00:00.250000"}},
        {"day", Text{"2024-05-02"}},
        {"worked", Text{"1 day, 2:05:00"}},
        {"raw", Text{"ok"}},
        {"amount", Decimal{"12.50", 2}},
        {"shift", TimeOfDay{10, 30, 0, 0}},
        {"rate", 1.5},
        {"active", true},
        {"big", std::uint64_t{18446744073709551615ULL}},
        {"dup", Text{"last"}},
    };
    Json mapping = Json::object();
    for (std::size_t i = 0; i < cases.size(); ++i) mapping["f" + std::to_string(i)] = cases[i].expression;
    test::RecordingLogger logger;

    const auto payloads = _build_payloads({punch, punch}, mapping, logger);

    ASSERT_EQ(payloads.size(), 2u);
    ASSERT_EQ(payloads[0].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(payloads[0][i].first, "f" + std::to_string(i));
        EXPECT_EQ(payloads[0][i].second, cases[i].expected) << "expression " << cases[i].expression.dump();
    }
    EXPECT_EQ(payloads[1], payloads[0]);
    ASSERT_EQ(logger.lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        logger.lines()[0],
        std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Built 2 payloads with datetime conversion\.)")))
        << logger.lines()[0];
}

TEST(BuildPayloads, WithoutMappingEveryPayloadIsEmpty) {
    test::RecordingLogger logger;
    const auto payloads = _build_payloads({punch, punch, punch}, Json::object(), logger);
    ASSERT_EQ(payloads.size(), 3u);
    for (const auto& payload : payloads) EXPECT_TRUE(payload.empty());
    EXPECT_NE(logger.lines().at(0).find("] Built 3 payloads with datetime conversion."), std::string::npos);
}

}  // namespace
}  // namespace mlv::engine
