#include "engine/watermark/cursor_state.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/watermark/row_fingerprint.h"

namespace mlv::engine {
namespace {

Row row(Value cursor, std::int64_t other) { return {{"c", std::move(cursor)}, {"other", other}}; }

// A group read again at the batch's last value comes out of the batch once per
// identical row, whatever the cursor's type; rows that only look alike stay.
TEST(CursorState, RowsWithoutTakesOutOneRowPerIdenticalRemovedRow) {
    const Row without_cursor{{"other", std::int64_t{7}}};
    const Value nan{std::nan("")};
    struct Case {
        const char* name;
        Rows rows;
        Rows removed;
        Rows kept;
    };
    const std::vector<Case> cases = {
        {"duplicates count once each",
         {row(std::int64_t{1}, 1), row(std::int64_t{1}, 1), row(std::int64_t{2}, 1)},
         {row(std::int64_t{1}, 1)},
         {row(std::int64_t{1}, 1), row(std::int64_t{2}, 1)}},
        {"same cursor, other column differs",
         {row(std::int64_t{5}, 1), row(std::int64_t{5}, 2)},
         {row(std::int64_t{5}, 2)},
         {row(std::int64_t{5}, 1)}},
        {"texts a collation calls equal",
         {row(Text{"a"}, 1), row(Text{"A"}, 1)},
         {row(Text{"A"}, 1)},
         {row(Text{"a"}, 1)}},
        {"same text, another type",
         {row(Text{"5"}, 1), row(std::int64_t{5}, 1)},
         {row(std::int64_t{5}, 1)},
         {row(Text{"5"}, 1)}},
        {"rows without the cursor column", {without_cursor, row(Null{}, 7)}, {without_cursor}, {row(Null{}, 7)}},
        {"nothing removed", {row(std::int64_t{1}, 1)}, {}, {row(std::int64_t{1}, 1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_without(c.rows, c.removed, "c"), c.kept) << c.name;

    EXPECT_TRUE(rows_without({row(nan, 1)}, {row(nan, 1)}, "c").empty()) << "a NaN cursor";
}

TEST(CursorState, HasUndeliveredCountsEachDeliveredRowOnce) {
    const Rows twice = {row(std::int64_t{3}, 1), row(std::int64_t{3}, 1)};
    CursorState cursor{"c", "3", "", {}};
    EXPECT_TRUE(has_undelivered(twice, cursor));
    cursor.delivered = {{row_fingerprint(twice[0]), 1}};
    EXPECT_TRUE(has_undelivered(twice, cursor)) << "the second copy was not delivered";
    cursor.delivered = {{row_fingerprint(twice[0]), 2}};
    EXPECT_FALSE(has_undelivered(twice, cursor));
    EXPECT_FALSE(has_undelivered({}, cursor));
}

}  // namespace
}  // namespace mlv::engine
