/*
 * Converts sync status entries to and from JSON, and the times in them to and from UTC stamps. One
 * table, `fields`, ties each key to a member of the entry, and both reading and writing walk it,
 * so the two directions cannot drift apart. The type of the member decides how a value is checked
 * and converted, through std::visit. Times pass through utc_stamp and parse_utc_stamp, which work
 * to whole seconds.
 */
#include "config/sync_status.h"

#include <cstdio>
#include <ctime>
#include <variant>

#include "config/wall_clock.h"

namespace mlv::config {
namespace {

using E = SyncStatusEntry;
using Time = std::optional<Clock::time_point>;

// A key with a pointer to its member. A member of a type not listed here needs a new alternative,
// and with it a handler in both the reader and the writer, or std::visit does not compile.
struct Field {
    const char* key;
    std::variant<Time E::*, std::string E::*, long long E::*, bool E::*, std::optional<long long> E::*> member;
};

// Every key of an entry, in the order a new entry is written.
const Field fields[] = {
    {"last_attempt", &E::last_attempt},
    {"outcome", &E::outcome},
    {"skip_reason", &E::skip_reason},
    {"last_success", &E::last_success},
    {"rows_last_run", &E::rows_last_run},
    {"rows_today", &E::rows_today},
    {"rows_today_date", &E::rows_today_date},
    {"watermark", &E::watermark},
    {"last_error", &E::last_error},
    {"next_run", &E::next_run},
    {"failing_since", &E::failing_since},
    {"stalled", &E::stalled},
    {"rows_waiting", &E::rows_waiting},
    {"rows_already_delivered", &E::rows_already_delivered},
    {"rows_future_dated", &E::rows_future_dated},
    {"rows_rejected", &E::rows_rejected},
};

// Joins several lambdas into one object with all their call operators, so that std::visit picks
// the handler by the type of the member pointer.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

SyncStatusEntry read_sync_status_entry(const Json& stored) {
    SyncStatusEntry entry;
    if (!stored.is_object()) return entry;
    for (const Field& field : fields) {
        const auto found = stored.find(field.key);
        // The member keeps its default, so a record that lacks a newer key still reads.
        if (found == stored.end()) continue;
        const Json& value = *found;
        std::visit(Overloaded{
                       [&](Time E::*member) {
                           if (value.is_string()) entry.*member = parse_utc_stamp(value.get<std::string>());
                       },
                       [&](std::string E::*member) {
                           if (value.is_string()) entry.*member = value.get<std::string>();
                       },
                       [&](long long E::*member) {
                           if (value.is_number_integer()) entry.*member = value.get<long long>();
                       },
                       [&](bool E::*member) {
                           if (value.is_boolean()) entry.*member = value.get<bool>();
                       },
                       [&](std::optional<long long> E::*member) {
                           // The null written for an unknown count is not an integer, so it reads
                           // back as nullopt, distinct from a stored 0.
                           if (value.is_number_integer()) entry.*member = value.get<long long>();
                       },
                   },
                   field.member);
    }
    return entry;
}

void write_sync_status_entry(const SyncStatusEntry& entry, Json& stored) {
    // A record that is not an object cannot take keys; its old value is dropped for an empty
    // object.
    if (!stored.is_object()) stored = Json::object();
    for (const Field& field : fields) {
        // Adds the key when it is missing. Every field is written, unset ones as null or their
        // default, so no value of an earlier run lingers.
        Json& value = stored[field.key];
        std::visit(
            Overloaded{
                [&](Time E::*member) { value = entry.*member ? Json(utc_stamp(*(entry.*member))) : Json(nullptr); },
                [&](std::string E::*member) { value = entry.*member; },
                [&](long long E::*member) { value = entry.*member; },
                [&](bool E::*member) { value = entry.*member; },
                [&](std::optional<long long> E::*member) {
                    value = entry.*member ? Json(*(entry.*member)) : Json(nullptr);
                },
            },
            field.member);
    }
}

std::string utc_stamp(Clock::time_point when) {
    using namespace std::chrono;
    // Rounds towards the past, also before 1970: half a second before the epoch gives
    // 1969-12-31T23:59:59Z, where a plain cast would give 1970-01-01T00:00:00Z.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::optional<Clock::time_point> parse_utc_stamp(const std::string& text) {
    using namespace std::chrono;
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char zone = 0;
    // All seven conversions must succeed, so a bare date or a stamp that stops before its Z gives
    // nullopt.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &zone) != 7 || zone != 'Z')
        return std::nullopt;
    const year_month_day date{year{y}, month{mo}, day{d}};
    // ok() checks the day against its month and year: 2023-02-29 is refused, 2024-02-29 is taken.
    // A leap second written as 60 is refused.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

std::string local_date(Clock::time_point when) { return local_time_text(Clock::to_time_t(when), "%Y-%m-%d"); }

}  // namespace mlv::config
