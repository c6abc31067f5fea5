// Stored watermark texts read back as the values the database delivered, and rows
// fingerprinted by everything that tells them apart.

#include "engine/watermark/watermark_value.h"

#include <gtest/gtest.h>

#include "engine/watermark/row_fingerprint.h"

namespace mlv::engine {
namespace {

TEST(WatermarkValue, StoredTextsBindAsTheValuesTheyCameFrom) {
    // The byte string passes its length of 4 because a literal that starts with a zero byte would
    // otherwise end there. The times cover no fraction, a full one and a single microsecond, where
    // lost leading zeros would turn 000001 into another value.
    const Value values[] = {
        Bytes{std::string("\x00\xff\x80\x7f", 4)}, Bytes{},
        DateTime{{2024, 5, 1}, {8, 0, 0, 0}},      DateTime{{2024, 5, 1}, {23, 59, 59, 999999}},
        DateTime{{2024, 5, 1}, {8, 0, 0, 1}},      Date{2024, 2, 29},
    };
    for (const Value& value : values) {
        const std::string text = watermark_text(value);
        // Equality here covers the type held as well as its content, so a value that came back as
        // plain text would fail.
        EXPECT_EQ(bound_value(text, watermark_kind(value)), value) << text;
    }
}

TEST(WatermarkValue, TextsThatDoNotReadAsTheirKindStayText) {
    // Each pair is a text and the kind it is read as. Among the near misses are an odd count of
    // hex digits, a missing 0x prefix, a seventh fraction digit and a one-digit hour.
    const std::pair<std::string, std::string> cases[] = {
        {"0x0", "bytes"},
        {"0xZZ", "bytes"},
        {"00FF", "bytes"},
        {"2024-05-01", "date-time"},
        {"2024-05-01T08:00:00.1234567", "date-time"},
        {"2024-05-01 8:00:00", "date-time"},
        {"2024-05-01T08:00:00", "date"},
        {"0x00", ""},
        {"2024-05-01", ""},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(bound_value(text, kind), Value{Text{text}}) << text << " as " << kind;
    }
    // A space may stand in for the T, and a short fraction counts from the left, so .5 is 500000
    // microseconds. The outer parentheses keep the macro from splitting its argument at the commas
    // inside the braces.
    EXPECT_EQ(bound_value("2024-05-01 08:00:00.5", "date-time"), (Value{DateTime{{2024, 5, 1}, {8, 0, 0, 500000}}}));
}

TEST(RowFingerprint, SameRowSameFingerprintAnyDifferenceAnother) {
    const Row row{{"Id", std::int64_t{5}}, {"Name", Text{"x"}}};
    EXPECT_EQ(row_fingerprint(row), row_fingerprint(Row{{"Id", std::int64_t{5}}, {"Name", Text{"x"}}}));
    // Most rows change one thing: letter case, signedness, type or a column. The Id5 row moves the
    // digit from value to name, which would collide if the two were simply joined.
    const Row others[] = {
        {{"Id", std::int64_t{5}}, {"Name", Text{"X"}}},
        {{"Id", std::uint64_t{5}}, {"Name", Text{"x"}}},
        {{"Id", Text{"5"}}, {"Name", Text{"x"}}},
        {{"Id", std::int64_t{5}}, {"name", Text{"x"}}},
        {{"Id", std::int64_t{5}}, {"Name", Bytes{"x"}}},
        {{"Id5", Text{""}}, {"Name", Text{"x"}}},
        {{"Id", std::int64_t{5}}},
    };
    for (const Row& other : others) EXPECT_NE(row_fingerprint(other), row_fingerprint(row));
    // Neither byte is valid UTF-8 alone, so replacing bad bytes before hashing would make these
    // rows equal.
    EXPECT_NE(row_fingerprint({{"a", Bytes{std::string("\xff", 1)}}}),
              row_fingerprint({{"a", Bytes{std::string("\xfe", 1)}}}));
}

}  // namespace
}  // namespace mlv::engine
