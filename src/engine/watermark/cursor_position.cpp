/*
 * Places cursor values on a line of doubles, so that they can be compared and moved back by an
 * amount. Dates and date-times become seconds through a day count, with no time-zone conversion on
 * the way. text_before goes the round trip: stored_position reads the watermark, the amount comes
 * off, and the result is written in the form of the same kind. A value without a place on the line
 * gives nullopt.
 */
#include "engine/watermark/cursor_position.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "engine/watermark/decimal_number.h"
#include "engine/watermark/watermark_value.h"
#include "platform/environment.h"

namespace mlv::engine {
namespace {

constexpr double day_seconds = 86400.0;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(const Date& date) {
    // Years start in March here, which puts the leap day last: January and February belong to the
    // year before.
    const long long y = date.year - (date.month <= 2 ? 1 : 0);
    // An era is 400 years or 146097 days; the shift by 399 makes the division round down for
    // negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long year_of_era = y - era * 400;
    const long long day_of_year = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the count of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is
    // 4 and the day within it 135080, and 584388 + 135080 - 719468 gives 0.
    return era * 146097 + day_of_era - 719468;
}

Date civil_from_days(long long days) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long day_of_era = days - era * 146097;
    // The leap days passed so far come off before dividing by 365; without this, days late in the
    // era would land in a later year.
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long month_part = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * month_part + 2) / 5 + 1);
    const int month = static_cast<int>(month_part < 10 ? month_part + 3 : month_part - 9);
    return Date{static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

double date_time_position(const DateTime& stamp) {
    return static_cast<double>(days_from_civil(stamp.date)) * day_seconds + stamp.time.hour * 3600.0 +
           stamp.time.minute * 60.0 + stamp.time.second + stamp.time.microsecond / 1e6;
}

DateTime date_time_at(double position) {
    // Rounding down keeps the time of day non-negative before 1970: position -1 is day -1 and
    // second 86399, so 1969-12-31T23:59:59.
    const double days = std::floor(position / day_seconds);
    const auto micros = static_cast<long long>(std::floor((position - days * day_seconds) * 1e6));
    const long long seconds = micros / 1'000'000;
    return DateTime{civil_from_days(static_cast<long long>(days)),
                    TimeOfDay{static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                              static_cast<int>(seconds % 60), static_cast<int>(micros % 1'000'000)}};
}

std::optional<double> number_in(std::string_view text) {
    text = trim_blanks(text);
    if (!read_number(text)) return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

struct Position {
    std::optional<double> operator()(std::int64_t number) const { return static_cast<double>(number); }
    std::optional<double> operator()(std::uint64_t number) const { return static_cast<double>(number); }
    std::optional<double> operator()(double number) const { return number; }
    std::optional<double> operator()(const Decimal& decimal) const { return number_in(decimal.digits); }
    std::optional<double> operator()(const Date& date) const {
        return static_cast<double>(days_from_civil(date)) * day_seconds;
    }
    std::optional<double> operator()(const DateTime& stamp) const { return date_time_position(stamp); }
    // Takes null, text, booleans, times of day, durations and bytes. A bool matches this template
    // exactly, which wins over converting it to a number.
    template <class Other>
    std::optional<double> operator()(const Other&) const {
        return std::nullopt;
    }
};

// A whole number written in at most 18 digits, exact in a long long.
std::optional<long long> small_whole(std::string_view text) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.size() > 18) return std::nullopt;
    return number;
}

}  // namespace

std::optional<double> cursor_position(const Value& value) { return std::visit(Position{}, value); }

std::optional<double> stored_position(const std::string& text, const std::string& kind) {
    if (kind == "date" || kind == "date-time") {
        const Value bound = bound_value(text, kind);
        return std::holds_alternative<Text>(bound) ? std::nullopt : cursor_position(bound);
    }
    // Without a kind the text itself decides; a kind other than the ones above has no position,
    // even when its text is a number.
    if (kind.empty()) return number_in(text);
    return std::nullopt;
}

double local_position(std::time_t when) {
    const std::tm local = platform::local_time(when);
    return date_time_position(DateTime{Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
                                       TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, 0}});
}

bool dated_after(const Value& value, double latest) {
    // These two types always have a position, so the dereference below relies on this check.
    if (!std::holds_alternative<Date>(value) && !std::holds_alternative<DateTime>(value)) return false;
    return *cursor_position(value) > latest;
}

std::optional<std::string> text_before(const std::string& text, const std::string& kind, double amount) {
    const auto position = stored_position(text, kind);
    if (!position) return std::nullopt;
    if (kind == "date-time") return text_form(date_time_at(*position - amount));
    // The time is dropped after subtracting: 2024-03-10 less 3600 seconds is 23:00 on the day
    // before and gives 2024-03-09.
    if (kind == "date") return text_form(date_time_at(*position - amount).date);
    const auto whole = small_whole(trim_blanks(text));
    // Whole numbers are subtracted as integers, since a double loses units above 2^53. Both sides
    // stay below 10^18, so the difference cannot overflow.
    if (whole && amount == std::floor(amount) && std::abs(amount) < 1e18)
        return std::to_string(*whole - static_cast<long long>(amount));
    char out[40];
    // Other numbers are rounded down, so 10.5 less 1 gives 9; 17 significant digits keep a double
    // exact.
    std::snprintf(out, sizeof out, "%.17g", std::floor(*position - amount));
    return std::string(out);
}

std::optional<double> lookback_amount(const config::Json& api_conf) {
    const auto stored = api_conf.find("lookback");
    if (stored == api_conf.end()) return std::nullopt;
    std::optional<double> amount;
    if (stored->is_number()) amount = stored->get<double>();
    else if (stored->is_string()) amount = number_in(stored->get<std::string>());
    if (!amount || !std::isfinite(*amount) || *amount <= 0) return std::nullopt;
    return amount;
}

}  // namespace mlv::engine
