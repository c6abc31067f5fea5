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

}  // namespace
}  // namespace mlv::config
