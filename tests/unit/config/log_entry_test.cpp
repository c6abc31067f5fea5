/*
 * Checks how a log message and a broken-down time become one stamped entry. A table of messages
 * runs against one fixed time, then a second time fills the two-digit fields. The expected texts
 * are written with plain newlines and converted before comparing.
 */
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "config/sync_log.h"
#include "platform/file_writes.h"

namespace {

// Swaps each newline for the platform's line ending, so one table serves systems that end lines
// differently.
std::string lines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string(mlv::platform::line_ending()) : std::string(1, c);
    }
    return out;
}

TEST(LogEntry, StampsTheFirstLineOnly) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so January 2025 is 125 and 0.
    when.tm_year = 2025 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    struct Case {
        std::string message, expected;
    };
    const Case cases[] = {
        {"Sync started", "[2025-01-03 04:05:06] Sync started\n"},
        {"\xe2\x9c\x85 done", "[2025-01-03 04:05:06] \xe2\x9c\x85 done\n"},
        {"Sync error: boom\nTraceback:\n  line 1", "[2025-01-03 04:05:06] Sync error: boom\nTraceback:\n  line 1\n"},
        {"windows\r\nlines", "[2025-01-03 04:05:06] windows\nlines\n"},
        {"trailing\n", "[2025-01-03 04:05:06] trailing\n\n"},
        {"", "[2025-01-03 04:05:06] \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mlv::config::log_entry(c.message, when), lines(c.expected)) << c.message;
    }
    when.tm_year = 1999 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 59;
    when.tm_sec = 59;
    EXPECT_EQ(mlv::config::log_entry("x", when), lines("[1999-12-31 23:59:59] x\n"));
}

}  // namespace
