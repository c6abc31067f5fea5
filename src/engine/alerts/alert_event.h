#pragma once
// What the administrator is told and how each channel says it: the system log line,
// the e-mail's subject and body, the webhook's JSON.

#include <optional>
#include <string>

#include "config/json_file.h"
#include "config/sync_status.h"
#include "platform/system_log.h"

namespace mlv::engine {

enum class AlertKind {
    stalled,
    recovered,
    damaged_file,
    failed_save,
    background_started,
    background_stopped,
    test,
    rows_rejected,
};

struct AlertEvent {
    AlertKind kind = AlertKind::test;
    std::string about;    // the configuration (masked URL) or the file; empty for the program itself
    std::string message;  // the line sync.log has for it
    config::Clock::time_point when = config::Clock::now();
    std::optional<config::Clock::time_point> since;  // first failure of a stall
    std::string last_error;
    std::optional<long long> rows_waiting;  // unknown when the rows could not be read
    std::optional<long long> rows_rejected;  // refused by the service in one run
};

// Fixed per kind; the event ids stay as they are once released (Windows filters by them).
struct AlertKindInfo {
    const char* name;  // "stalled": in the subject and the webhook's "event"
    platform::SystemLogLevel level;
    int event_id;
    bool sent;  // by e-mail and webhook too, not only to the system log
};

const AlertKindInfo& alert_kind_info(AlertKind kind);

// "Marlevo Sync: stalled: {about}"; line breaks and other control characters become spaces.
std::string alert_subject(const AlertEvent& event);

// The plain-text body: what, which, since when, the last error, the rows waiting.
std::string alert_body(const AlertEvent& event);

// The webhook's body: event, configuration, since, last_error, rows_waiting, message,
// time, and text (subject and message, for chat tools).
config::Json alert_json(const AlertEvent& event);

// The system log's line.
std::string alert_log_line(const AlertEvent& event);

}  // namespace mlv::engine
