/*
 * Works out the calendar day and time of day with std::chrono in UTC and prints fixed English
 * names, so neither the time zone nor the locale of the process changes the text.
 */
#pragma once
// An HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT") for a point in time, as servers send it.

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace mlv::test {

inline std::string http_date(std::time_t when) {
    using namespace std::chrono;
    const auto time = sys_seconds(seconds(when));
    // Rounds towards the past, so the rest is never negative: -1 gives 31 Dec 1969 and 23:59:59.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    constexpr std::array<const char*, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Months count from 1, hence the index less one.
    constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT", weekdays[weekday(day).c_encoding()],
                  static_cast<unsigned>(date.day()), months[static_cast<unsigned>(date.month()) - 1],
                  static_cast<int>(date.year()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()), static_cast<long>(clock.seconds().count()));
    return text;
}

}  // namespace mlv::test
