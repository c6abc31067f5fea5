// Handed-back watermarks merged into the kept sequence by _id.

#include <vector>

#include <gtest/gtest.h>

#include "config/filter_merge.h"

namespace mlv::config {
namespace {

TEST(FilterMerge, OnlyTheFiltersOfKnownIdsChange) {
    std::vector<Json> sequence{
        Json::parse(R"({"_id": "a", "url": "edited meanwhile", "last_run_filters": {"Id": "1"}, "own": 1})"),
        Json::parse(R"({"_id": "b", "last_run_filters": {"Id": "5"}})"),
        Json::parse(R"({"url": "no id", "last_run_filters": {"Id": "9"}})"),
    };
    merge_last_run_filters(sequence, {
        Json::parse(R"({"_id": "a", "url": "old", "last_run_filters": {"Id": "2"}})"),
        Json::parse(R"({"_id": "removed", "last_run_filters": {"Id": "7"}})"),
        Json::parse(R"({"_id": "b"})"),
        Json::parse(R"({"last_run_filters": {"Id": "8"}})"),
    });
    EXPECT_EQ(sequence, (std::vector<Json>{
        Json::parse(R"({"_id": "a", "url": "edited meanwhile", "last_run_filters": {"Id": "2"}, "own": 1})"),
        Json::parse(R"({"_id": "b", "last_run_filters": {}})"),
        Json::parse(R"({"url": "no id", "last_run_filters": {"Id": "9"}})"),
    }));
}

TEST(FilterMerge, TheEnginesWatermarkStateGoesAlongWhole) {
    std::vector<Json> sequence{Json::parse(R"({"_id": "a", "last_run_filters": {"Id": "1"}, "last_run_table": "t_04",
        "table_filters": {"t_03": {"last_run_filters": {"Id": "9"}}}, "own": 1})")};
    const Json given = Json::parse(R"({"_id": "a", "last_run_filters": {"Id": "2"}, "own": 2,
        "last_run_delivered": {"column": "Id", "value": "2", "kind": "", "rows": {"0a1b": 2}},
        "last_run_table": "t_05", "table_filters": {"t_04": {"last_run_filters": {"Id": "1"}}}})");
    merge_last_run_filters(sequence, {given});
    for (const char* key : {"last_run_filters", "last_run_delivered", "last_run_table", "table_filters"}) {
        EXPECT_EQ(sequence[0][key], given[key]) << key;
    }
    EXPECT_EQ(sequence[0]["own"], 1);
}

}  // namespace
}  // namespace mlv::config
