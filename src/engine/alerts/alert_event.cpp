/*
 * Turns one AlertEvent into the wording of each channel. A table gives each kind its name,
 * severity and event id; the subject, body and JSON take the name from there, so all of them call
 * an event the same. Texts that must stay on one line pass through without_controls, while the
 * mail body keeps its line breaks.
 */
#include "engine/alerts/alert_event.h"

#include "config/wall_clock.h"

namespace mlv::engine {
namespace {

using Level = platform::SystemLogLevel;

// By AlertKind's order.
const AlertKindInfo kinds[] = {
    {"stalled", Level::warning, 100, true},
    {"recovered", Level::information, 101, true},
    {"damaged file", Level::error, 200, true},
    {"failed save", Level::error, 201, true},
    {"started", Level::information, 1, false},
    {"stopped", Level::information, 2, false},
    {"test", Level::information, 900, true},
    {"rows rejected", Level::warning, 102, true},
};

constexpr const char* subject_prefix = "Marlevo Sync: ";

std::string without_controls(std::string text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, compare below
    // 0x20 and be blanked, which would destroy UTF-8 text.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

std::string local_minute(config::Clock::time_point when) {
    return config::local_time_text(config::Clock::to_time_t(when), "%Y-%m-%d %H:%M");
}

}  // namespace

// The enum value is the index, so a new kind needs its row at the same position in the table.
const AlertKindInfo& alert_kind_info(AlertKind kind) { return kinds[static_cast<int>(kind)]; }

std::string alert_subject(const AlertEvent& event) {
    std::string subject = subject_prefix + std::string(alert_kind_info(event.kind).name);
    if (!event.about.empty()) subject += ": " + event.about;
    // Cleaned as a whole, since `about` may hold a line break, which would end the mail's Subject
    // header early.
    return without_controls(std::move(subject));
}

std::string alert_body(const AlertEvent& event) {
    std::string body = event.message + "\n\n";
    const auto line = [&body](const char* label, const std::string& value) {
        body += std::string(label) + ": " + value + "\n";
    };
    line("Event", alert_kind_info(event.kind).name);
    if (!event.about.empty()) line(event.kind == AlertKind::damaged_file ? "File" : "Configuration", event.about);
    if (event.since) line("Failing since", local_minute(*event.since) + " (" + config::utc_stamp(*event.since) + ")");
    if (!event.last_error.empty()) line("Last error", event.last_error);
    // A stall always gets this line, and an unknown count is said in words; for other kinds the
    // count is left out even when set.
    if (event.kind == AlertKind::stalled)
        line("Rows waiting", event.rows_waiting ? std::to_string(*event.rows_waiting) : "unknown (not readable)");
    if (event.rows_rejected) line("Rows rejected", std::to_string(*event.rows_rejected));
    line("Time", local_minute(event.when) + " (" + config::utc_stamp(event.when) + ")");
    return body;
}

config::Json alert_json(const AlertEvent& event) {
    // An unset time becomes JSON null, as the unset counts below do, so the receiver finds the
    // same keys in every alert.
    const auto optional_stamp = [](const std::optional<config::Clock::time_point>& when) {
        return when ? config::Json(config::utc_stamp(*when)) : config::Json();
    };
    return config::Json{
        {"event", alert_kind_info(event.kind).name},
        {"configuration", event.about},
        {"since", optional_stamp(event.since)},
        {"last_error", event.last_error},
        {"rows_waiting", event.rows_waiting ? config::Json(*event.rows_waiting) : config::Json()},
        {"rows_rejected", event.rows_rejected ? config::Json(*event.rows_rejected) : config::Json()},
        {"message", event.message},
        {"time", config::utc_stamp(event.when)},
        {"text", alert_subject(event) + " - " + without_controls(event.message)},
    };
}

std::string alert_log_line(const AlertEvent& event) { return without_controls(event.message); }

}  // namespace mlv::engine
