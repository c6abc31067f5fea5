#include "engine/http/retry_after.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mlv::engine {
namespace {

TEST(RetryAfter, SecondsOrAnHttpDate) {
    // Wed, 21 Oct 2026 07:28:00 GMT
    const std::time_t now = 1792567680;
    struct Case {
        std::string value;
        std::int64_t seconds;
    };
    const std::vector<Case> cases{
        {"120", 120},
        {" 7 ", 7},
        {"0", 0},
        {"", 0},
        {"-5", 0},
        {"1.5", 0},
        {"soon", 0},
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"3000000000", 3'000'000'000},
        {"Wed, 21 Oct 2026 07:30:00 GMT", 120},
        {"Wednesday, 21-Oct-26 08:28:00 GMT", 3600},
        {"Wed Oct 21 07:28:30 2026", 30},
        {"Fri, 01 Jan 2100 00:00:00 GMT", 4'102'444'800 - now},
        {"Wed, 21 Oct 2026 07:27:00 GMT", 0},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(retry_after_seconds(c.value, now), c.seconds) << c.value;
}

}  // namespace
}  // namespace mlv::engine
