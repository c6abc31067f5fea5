// The sample-keys text: quoting like a list of texts, one entry per column name.

#include <gtest/gtest.h>

#include "engine/sync/column_list.h"

namespace mlv::engine {
namespace {

Row row_of(std::initializer_list<const char*> names) {
    Row row;
    for (const char* name : names) row.emplace_back(name, Value{Null{}});
    return row;
}

TEST(ColumnList, QuotesEachNameOnceInItsFirstPlace) {
    const struct {
        Row row;
        std::string text;
    } cases[] = {
        {row_of({"Id", "UserId", "logDate"}), "['Id', 'UserId', 'logDate']"},
        {row_of({}), "[]"},
        {row_of({"O'Brien", "say \"hi\"", "both ' \""}), R"(["O'Brien", 'say "hi"', 'both \' "'])"},
        {row_of({"tab\there", "back\\slash", "bell\x07"}), R"(['tab\there', 'back\\slash', 'bell\x07'])"},
        {row_of({"Id", "Name", "Id"}), "['Id', 'Name']"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_column_list(c.row), c.text);
}

}  // namespace
}  // namespace mlv::engine
