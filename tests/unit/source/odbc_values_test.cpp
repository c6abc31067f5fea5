// Values some ODBC drivers deliver as text, and text between UTF-8 and UTF-16.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/source/column_values.h"
#include "engine/source/odbc_handle.h"

namespace mlv::engine {
namespace {

// The column's scale is a minimum: "12.5" at scale 2 is padded to "12.50", but "1.2345" keeps its
// four digits and reports scale 4. The 25-digit row would lose digits if the text passed through a
// double.
TEST(OdbcValues, DecimalTextGetsItsScale) {
    const struct {
        std::string text;
        int scale;
        Decimal expected;
    } cases[] = {
        {"12.5", 2, {"12.50", 2}},
        {".50", 2, {"0.50", 2}},
        {"-.5", 2, {"-0.50", 2}},
        {"12", 2, {"12.00", 2}},
        {"12", 0, {"12", 0}},
        {"+7.125", 3, {"7.125", 3}},
        {"1.2345", 2, {"1.2345", 4}},
        {"1E+1", 2, {"1E+1", 2}},
        {"", 2, {"", 2}},
        {"-12345678901234567890123.45", 2, {"-12345678901234567890123.45", 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimal_from_text(c.text, c.scale), c.expected) << c.text;
    }
}

// A sign or an hour past 23 gives a Duration in microseconds: 838:59:59 is 3020399 seconds.
// Fractions are cut to six digits, not rounded, so 23:59:59.9999999 stays within its day. Text
// that does not fit the format is kept as Text.
TEST(OdbcValues, TimeTextBecomesTimeOfDayOrDuration) {
    const struct {
        std::string text;
        Value expected;
    } cases[] = {
        {"08:05:09", TimeOfDay{8, 5, 9, 0}},
        {"23:59:59.9999999", TimeOfDay{23, 59, 59, 999999}},
        {"12:00:01.5", TimeOfDay{12, 0, 1, 500000}},
        {"838:59:59", Duration{(838LL * 3600 + 59 * 60 + 59) * 1'000'000}},
        {"-00:00:01.25", Duration{-1'250'000}},
        {"12:60:00", Text{"12:60:00"}},
        {"noon", Text{"noon"}},
        {"12:00:00.", Text{"12:00:00."}},
        {"12:00:00 PM", Text{"12:00:00 PM"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time_from_text(c.text), c.expected) << c.text;
    }
}

TEST(OdbcText, RoundTripsEveryPlane) {
    const std::string text = "Zoë 北京 😀 \x7f";
    const std::vector<SQLWCHAR> wide = to_wide(text);
    // U+1F600 lies above the 16-bit range and takes two units: 0x1F600 - 0x10000 = 0xF600, whose
    // upper and lower ten bits give 0xD83D and 0xDE00.
    const std::vector<SQLWCHAR> expected{'Z', 'o', 0xEB, ' ', 0x5317, 0x4EAC, ' ', 0xD83D, 0xDE00, ' ', 0x7F};
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(to_utf8(wide.data(), wide.size()), text);
}

// In these rows each bad byte yields its own U+FFFD, so the cut-off pair e4 b8 gives two.
TEST(OdbcText, MalformedInputBecomesReplacementCharacters) {
    const struct {
        std::string utf8;
        std::vector<SQLWCHAR> wide;
    } bad_utf8[] = {
        {"a\xff"
         "b",
         {'a', 0xFFFD, 'b'}},
        {"\xc3", {0xFFFD}},
        {"\xe4\xb8", {0xFFFD, 0xFFFD}},
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& c : bad_utf8) {
        EXPECT_EQ(to_wide(c.utf8), c.wide);
    }
    // Neither surrogate has its partner next to it; the b after the first one must survive.
    const SQLWCHAR lone[] = {'a', 0xD83D, 'b', 0xDE00};
    EXPECT_EQ(to_utf8(lone, 4),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
}

}  // namespace
}  // namespace mlv::engine
