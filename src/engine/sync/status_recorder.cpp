/*
 * Turns what a run reports into the stored status entry of each configuration, and decides when a
 * streak of failures becomes a stall and when a later success ends it. An update loads the whole
 * file, changes entries found by configuration id and writes the file back under one mutex, so
 * overlapping runs do not lose each other's changes. The stall state lives in the entry itself, so
 * it carries over from one report to the next and across restarts. Messages and alerts are
 * composed under the lock but sent after it is released.
 */
#include "engine/sync/status_recorder.h"

#include <ctime>
#include <utility>

#include "config/wall_clock.h"

namespace mlv::engine {
namespace {

using config::Json;
using config::SyncStatusEntry;

// By Outcome's order.
constexpr const char* outcome_names[] = {config::outcome_success, config::outcome_failure, config::outcome_skipped};

// "2026-12-17 11:30" in local time, for messages
std::string local_minute(config::Clock::time_point when) {
    return config::local_time_text(config::Clock::to_time_t(when), "%Y-%m-%d %H:%M");
}

// Falls back to the id when there is no URL to show, so a message still points to one
// configuration.
std::string named(const ConfigOutcome& outcome) {
    return outcome.url.empty() ? "configuration " + outcome.id : outcome.url;
}

}  // namespace

StatusRecorder::StatusRecorder(std::filesystem::path file, Announce announce, Now now)
    : file_(std::move(file)), announce_(std::move(announce)), now_(std::move(now)) {}

void StatusRecorder::finished(const ConfigOutcome& outcome, const config::InstallationSettings& settings) {
    // The id is the key in the file, so a configuration without one gets neither an entry nor an
    // alert.
    if (outcome.id.empty()) return;
    const auto now = now_();
    const int stall_minutes = settings.stall_warning_minutes;
    std::string title;
    std::string message;
    AlertEvent alert;
    {
        const std::lock_guard lock(mutex_);
        Json status = config::load_json(file_, Json::object());
        if (!status.is_object()) status = Json::object();
        // A new id gets a null entry here. The reference points into `status`, so writing the
        // entry back below changes the document that is saved.
        Json& stored = status[outcome.id];
        SyncStatusEntry entry = config::read_sync_status_entry(stored);

        entry.last_attempt = now;
        entry.outcome = outcome_names[static_cast<int>(outcome.outcome)];
        entry.skip_reason = outcome.outcome == Outcome::skipped ? outcome.detail : std::string();
        entry.rows_last_run = static_cast<long long>(outcome.rows_sent);
        const std::string today = config::local_date(now);
        // The counter covers one local calendar day. With 40 rows stored for yesterday and 5 sent
        // now it becomes 5, and a second run today that sends 3 makes it 8.
        if (entry.rows_today_date != today) {
            entry.rows_today_date = today;
            entry.rows_today = 0;
        }
        entry.rows_today += static_cast<long long>(outcome.rows_sent);
        entry.watermark = outcome.watermark;
        entry.rows_already_delivered = static_cast<long long>(outcome.rows_skipped);
        entry.rows_future_dated = static_cast<long long>(outcome.rows_future_dated);
        // An unread count keeps the stored number instead of claiming that no rows are set aside.
        entry.rows_rejected = outcome.rows_set_aside.value_or(entry.rows_rejected);

        if (outcome.outcome == Outcome::success) {
            entry.last_success = now;
            // Sent and refused rows both leave the queue: 120 waiting, 115 sent and 5 refused
            // leave 0.
            entry.rows_waiting =
                static_cast<long long>(outcome.rows_waiting.value_or(0) - outcome.rows_sent - outcome.rows_rejected);
            // Only a streak that was announced as stalled gets a recovery message; a shorter one
            // ends silently.
            if (entry.stalled) {
                title = "\u2705 Sync recovered";
                message = named(outcome) + " delivers again; it had failed since " +
                          local_minute(entry.failing_since.value_or(now)) + ".";
                alert = AlertEvent{AlertKind::recovered, named(outcome), std::string(), now, entry.failing_since,
                                   std::string(), entry.rows_waiting, std::nullopt};
            }
            // Cleared after the message and the alert above have read the start of the streak.
            entry.failing_since.reset();
            entry.stalled = false;
        } else if (outcome.outcome == Outcome::failure) {
            entry.last_error = outcome.detail;
            // Set by the first failure of a streak and kept by the following ones. A skipped run
            // neither starts nor ends a streak.
            if (!entry.failing_since) entry.failing_since = now;
            // Unknown (the rows could not be read) is not "nothing to send".
            entry.rows_waiting = outcome.rows_waiting ? std::optional(static_cast<long long>(*outcome.rows_waiting))
                                                      : std::nullopt;
            const bool waiting = entry.rows_waiting.value_or(1) > 0;
            const auto failing = now - *entry.failing_since;
            // The flag limits the warning to one per streak, and a limit of 0 turns it off. With
            // 30 minutes and failures since 10:00, a failure at 10:29 stays quiet and one at 10:30
            // warns.
            if (!entry.stalled && waiting && stall_minutes > 0 && failing >= std::chrono::minutes(stall_minutes)) {
                entry.stalled = true;
                title = "\u26a0\ufe0f Sync stalled";
                message = named(outcome) + " has failed since " + local_minute(*entry.failing_since) +
                          " with rows waiting: " + outcome.detail;
                alert = AlertEvent{AlertKind::stalled, named(outcome), std::string(), now,
                                   entry.failing_since, outcome.detail, entry.rows_waiting, std::nullopt};
            }
        }
        config::write_sync_status_entry(entry, stored);
        config::save_json(file_, status);
    }
    // Raised for each run with refused rows, whatever its outcome and independent of the stall
    // state.
    if (alerts_ && outcome.rows_rejected > 0) {
        const std::string rejected = named(outcome) + " refused " + std::to_string(outcome.rows_rejected) +
                                     " rows; they are set aside (marlevo-sync --rejected lists them).";
        alerts_->raise(AlertEvent{AlertKind::rows_rejected, named(outcome), rejected, now, std::nullopt, std::string(),
                                  std::nullopt, static_cast<long long>(outcome.rows_rejected)});
    }
    if (title.empty()) return;
    if (announce_) announce_(title, message);
    if (alerts_) {
        alert.message = title + ": " + message;
        alerts_->raise(std::move(alert));
    }
}

void StatusRecorder::set_rows_rejected(const std::string& id, long long count) {
    const std::lock_guard lock(mutex_);
    Json status = config::load_json(file_, Json::object());
    if (!status.is_object()) status = Json::object();
    Json& stored = status[id];
    SyncStatusEntry entry = config::read_sync_status_entry(stored);
    entry.rows_rejected = count;
    config::write_sync_status_entry(entry, stored);
    config::save_json(file_, status);
}

// The wait applies to the whole pass, so every stored entry gets the same time. Without entries
// nothing is written.
void StatusRecorder::next_run(std::chrono::seconds wait) {
    const auto when = now_() + wait;
    const std::lock_guard lock(mutex_);
    Json status = config::load_json(file_, Json::object());
    if (!status.is_object() || status.empty()) return;
    for (Json& stored : status) {
        SyncStatusEntry entry = config::read_sync_status_entry(stored);
        entry.next_run = when;
        config::write_sync_status_entry(entry, stored);
    }
    config::save_json(file_, status);
}

}  // namespace mlv::engine
