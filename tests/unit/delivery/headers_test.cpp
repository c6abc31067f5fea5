#include "engine/http/headers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mlv::engine {
namespace {

TEST(ParseHeaders, LinesNamesAndValues) {
    struct Case {
        std::string text;
        Headers expected;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"Authorization: Bearer abc", {{"Authorization", "Bearer abc"}}},
        {"  X-Gate :  gate:7  ", {{"X-Gate", "gate:7"}}},
        {"no colon here\nX-A: 1", {{"X-A", "1"}}},
        {"X-Empty:", {{"X-Empty", ""}}},
        {"A: 1\r\nB: 2\rC: 3\nD: 4", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        {"A: 1\vB: 2\fC: 3\x1c"
         "D: 4",
         {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        {"A: 1\xe2\x80\xa8"
         "B: 2\xe2\x80\xa9"
         "C: 3\xc2\x85"
         "D: 4",
         {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        {"A: 1\nB: 2\nA: 3", {{"A", "3"}, {"B", "2"}}},
        {"X-Key: 1\nx-key: 2", {{"X-Key", "1"}, {"x-key", "2"}}},
        {"\n\n   \nA: 1\n\n", {{"A", "1"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(_parse_headers(c.text), c.expected) << c.text;
}

TEST(ContentTypeRule, AddedUnlessNamedInAnyCase) {
    Headers plain{{"Authorization", "Bearer abc"}};
    apply_content_type(plain, "application/json");
    EXPECT_EQ(plain, (Headers{{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}}));

    Headers own{{"content-type", "text/plain"}, {"X-A", "1"}};
    apply_content_type(own, "application/json");
    EXPECT_EQ(own, (Headers{{"content-type", "text/plain"}, {"X-A", "1"}}));
}

TEST(ContentTypeRule, NamesDifferingInCaseBecomeOneHeader) {
    Headers headers = _parse_headers(
        "Content-Type: text/plain\nX-A: 1\nCONTENT-TYPE: text/csv\ncontent-type: text/xml");
    apply_content_type(headers, "application/json");
    EXPECT_EQ(headers, (Headers{{"Content-Type", "text/xml"}, {"X-A", "1"}}));
}

}  // namespace
}  // namespace mlv::engine
