#pragma once
// sync_status.json: how each API configuration's runs went, by _id, written by the
// process that syncs the folder and read by every window. Times are UTC, written
// "YYYY-MM-DDTHH:MM:SSZ".

#include <chrono>
#include <optional>
#include <string>

#include "config/json_file.h"

namespace mlv::config {

inline constexpr const char* sync_status_file = "sync_status.json";

using Clock = std::chrono::system_clock;

// The outcomes a run gives a configuration.
inline constexpr const char* outcome_success = "success";
inline constexpr const char* outcome_failure = "failure";
inline constexpr const char* outcome_skipped = "skipped";

struct SyncStatusEntry {
    std::optional<Clock::time_point> last_attempt;
    std::string outcome;  // one of the outcomes above; empty before any run
    std::string skip_reason;
    std::optional<Clock::time_point> last_success;
    long long rows_last_run = 0;
    long long rows_today = 0;
    std::string rows_today_date;  // the local date rows_today counts, YYYY-MM-DD
    std::string watermark;
    std::string last_error;  // first line of the last failure's error
    std::optional<Clock::time_point> next_run;
    std::optional<Clock::time_point> failing_since;  // first failure of the current series
    bool stalled = false;
    std::optional<long long> rows_waiting;  // unknown while the rows could not be read
    long long rows_already_delivered = 0;   // fetched by the last run but skipped: the ledger knew them
    long long rows_future_dated = 0;        // fetched by the last run with a cursor date beyond the tolerance
    long long rows_rejected = 0;            // refused by the service and set aside, awaiting a retry or discard
};

// The entry a stored record holds; absent keys and keys of the wrong type take the
// defaults above.
SyncStatusEntry read_sync_status_entry(const Json& stored);

// Writes the entry's keys into `stored`, keeping every other key it has.
void write_sync_status_entry(const SyncStatusEntry& entry, Json& stored);

std::string utc_stamp(Clock::time_point when);
std::optional<Clock::time_point> parse_utc_stamp(const std::string& text);

// The local date of `when`, YYYY-MM-DD.
std::string local_date(Clock::time_point when);

}  // namespace mlv::config
