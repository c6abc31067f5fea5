/*
 * Runs one pass over the configurations, or passes in a loop, and moves rows from each source to
 * its service. A pass goes from run_once through _run to _process for a single configuration, then
 * to _deliver, which repeats _deliver_batch while full batches move the watermark. The
 * configuration record collects the new watermarks on the way; they are handed back during
 * delivery and again at the end of the pass. An abandoned delivery costs only its own
 * configuration, while other errors outside the drain of last month's table end the pass.
 * Settings, pauses and the interval wait each have their own mutex.
 */
#include "engine/sync/sync_engine.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>

#include "config/installation.h"
#include "config/record_fields.h"
#include "config/sync_log.h"
#include "config/wall_clock.h"
#include "engine/connectivity/has_internet.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/payloads.h"
#include "engine/delivery/send_to_api.h"
#include "engine/http/delivery_failures.h"
#include "engine/http/url_mask.h"
#include "engine/source/source_choice.h"
#include "engine/sync/pending_rows.h"
#include "engine/sync/rejected_rows.h"
#include "engine/text/blanks.h"
#include "engine/values/whole_number.h"
#include "engine/watermark/cursor_position.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/delivery_history.h"
#include "engine/watermark/last_run_filters.h"
#include "engine/watermark/table_watermarks.h"
#include "engine/watermark/watermark_rows.h"
#include "engine/watermark/watermark_saves.h"

namespace mlv::engine {
namespace {

using config::Json;

// Used when no published configuration has a usable interval.
constexpr int default_wait_seconds = 5;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Only the exact text "No" skips a configuration; only the exact "Yes" (or no key) counts for the wait.
bool published_is(const Json& api_conf, const char* expected, bool when_absent) {
    const auto it = api_conf.find("published");
    if (it == api_conf.end()) return when_absent;
    return it->is_string() && it->get<std::string>() == expected;
}

// Names a configuration's trace frame. The URL is masked because the trace ends up in the log.
std::string describe(const Json& api_conf, std::size_t position, std::size_t count) {
    std::string out = "configuration [" + std::to_string(position) + "/" + std::to_string(count) + "]";
    const auto url = api_conf.find("url");
    out += " url=" + (url == api_conf.end() ? std::string("(none)") : masked_url(config::value_text(*url)));
    const auto id = api_conf.find("_id");
    if (id != api_conf.end()) out += " _id=" + config::value_text(*id);
    return out;
}

// A configuration is the same one while its _id and URL stay: a new URL starts afresh.
std::string pause_key(const config::ApiConfig& stored) { return stored.id + '\n' + stored.url; }

}  // namespace

SyncEngine::SyncEngine(DbConfGetter get_db_conf, ApiConfGetter get_api_conf, StatusSink enqueue_status,
                       UpdateCallback update_api_conf)
    : get_db_conf_(std::move(get_db_conf)),
      get_api_conf_(std::move(get_api_conf)),
      enqueue_status_(std::move(enqueue_status)),
      update_api_conf_(std::move(update_api_conf)) {}

void SyncEngine::set_clock(config::WallClock clock) { clock_ = std::move(clock); }

void SyncEngine::set_run_report(RunReport* report) { run_report_ = report; }

// Combines the counts of two deliveries for one configuration. `waiting` stays unknown only while
// neither side has read its rows, and `complete` cannot become true again once one part was
// stopped.
void SyncEngine::Count::add(const Count& other) {
    if (other.waiting) waiting = waiting.value_or(0) + *other.waiting;
    sent += other.sent;
    complete = complete && other.complete;
    skipped += other.skipped;
    future_dated += other.future_dated;
    rejected += other.rejected;
}

// A status that cannot be kept never ends a run.
void SyncEngine::report(const config::ApiConfig& stored, const Json& record, const std::optional<CursorState>& cursor,
                        const config::InstallationSettings& settings, Outcome outcome, const std::string& detail,
                        const Count& count) {
    if (run_report_ == nullptr) return;
    try {
        run_report_->finished(ConfigOutcome{stored.id, masked_url(stored.url), outcome, detail, count.sent,
                                            count.waiting, cursor ? cursor->value : std::string(), count.skipped,
                                            count.future_dated, count.rejected, rejected_count(record)},
                              settings);
    } catch (const std::exception& e) {
        log(std::string("Run status not saved: ") + e.what());
    }
}

// The pointer is copied under the lock and the writing happens outside it. _run may install new
// settings meanwhile; the old ones live until this line is written. Before the first run there are
// no settings, and the line is appended without them.
void SyncEngine::log(const std::string& message) {
    std::shared_ptr<const config::InstallationSettings> settings;
    {
        const std::lock_guard lock(settings_mutex_);
        settings = settings_;
    }
    if (settings) config::append_log(message, clock_(), *settings);
    else config::append_log(message, clock_());
    if (enqueue_status_) enqueue_status_(message);
}

void SyncEngine::stop() {
    {
        // Setting the flag under the wait mutex closes the gap in which a waiter has tested the
        // flag but does not sleep yet; without it the notification could be missed.
        std::lock_guard lock(wait_mutex_);
        _stop_flag.store(true);
    }
    wait_cv_.notify_all();
}

// The flag stays set after a stop, so run_forever returns at once until it is cleared here.
void SyncEngine::clear_stop() { _stop_flag.store(false); }

bool SyncEngine::stop_requested() const { return _stop_flag.load(); }

// Exceptions end here and become a false result, so a failed pass does not end run_forever. The
// trace is declared outside the try because its frames record themselves during unwinding and the
// handlers read them afterwards. False also stands for no internet and for an abandoned delivery.
bool SyncEngine::run_once() {
    RunTrace trace;
    try {
        return _run(trace);
    } catch (const std::exception& e) {
        report_error(e.what(), trace);
    } catch (...) {
        report_error("unknown error", trace);
    }
    return false;
}

// An error that cannot be logged goes to stderr, so that a full disk, for example, does not throw
// out of run_once.
void SyncEngine::report_error(const std::string& error, const RunTrace& trace) {
    try {
        log("Sync error: " + error + "\n" + trace.text());
    } catch (const std::exception& log_error) {
        std::cerr << "Sync error: " << error << " (log not written: " << log_error.what() << ")\n";
    }
}

void SyncEngine::run_forever() {
    while (!stop_requested()) {
        run_once();
        // Worked out anew after each pass, so a changed interval applies from the next wait on.
        const int seconds = _next_wait_seconds();
        if (run_report_ != nullptr) {
            try {
                run_report_->next_run(std::chrono::seconds(seconds));
            } catch (const std::exception& e) {
                std::cerr << "Run status not saved: " << e.what() << '\n';
            }
        }
        // An interval of 60 is waited as 60 slices of one second. A stop wakes the current slice
        // and leaves the loop without starting another pass.
        for (int slice = 0; slice < seconds; ++slice) {
            if (!_wait_one_second()) return;
        }
    }
}

// True while the service's requested wait is still running. An expired pause is removed by the
// first check that finds it. The time is copied out so that the log line is written without
// holding the pause lock.
bool SyncEngine::_paused(const config::ApiConfig& stored, const std::string& position) {
    std::string local_time;
    {
        const std::lock_guard lock(pause_mutex_);
        const auto pause = pauses_.find(pause_key(stored));
        if (pause == pauses_.end()) return false;
        if (pause->second.until <= std::chrono::steady_clock::now()) {
            pauses_.erase(pause);
            return false;
        }
        local_time = pause->second.local_time;
    }
    log(position + " Paused: " + masked_url(stored.url) + " asked to wait; next attempt after " + local_time);
    return true;
}

void SyncEngine::_pause(const config::ApiConfig& stored, std::int64_t asked_seconds, std::int64_t wait_seconds) {
    // The end of the pause is measured on the steady clock, so setting the system time neither
    // shortens nor extends it. The wall-clock text serves only the messages.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    const std::string local_time = config::local_time_text(clock_() + wait_seconds, "%H:%M:%S");
    {
        const std::lock_guard lock(pause_mutex_);
        pauses_[pause_key(stored)] = Pause{until, local_time};
    }
    // If the service asked for 7200 s and 3600 s are granted, the line says so: "asked to wait
    // 7200 s (capped at 3600 s)".
    const std::string cap = asked_seconds > wait_seconds ? " (capped at " + std::to_string(wait_seconds) + " s)" : "";
    log(masked_url(stored.url) + " asked to wait " + std::to_string(asked_seconds) + " s" + cap +
        "; next attempt after " + local_time);
}

// The smallest positive whole interval among published configurations wins: 300, 60 and 0 give 60.
// When the list cannot be read, the error goes to stderr and the default applies unless an
// interval was already found.
int SyncEngine::_next_wait_seconds() {
    std::optional<long long> smallest;
    try {
        for (const Json& api_conf : get_api_conf_()) {
            if (!published_is(api_conf, "Yes", true)) continue;
            const auto interval = api_conf.find("interval_time");
            if (interval == api_conf.end()) continue;
            const auto seconds = whole_number(*interval);
            if (seconds && *seconds > 0 && (!smallest || *seconds < *smallest)) smallest = seconds;
        }
    } catch (const std::exception& e) {
        std::cerr << "Configurations not readable for the interval: " << e.what() << '\n';
    }
    // Capped at 2^30 before narrowing, because a larger stored number might not fit an int.
    const int wait = smallest ? static_cast<int>(std::min<long long>(*smallest, 1LL << 30)) : default_wait_seconds;
    const std::string why = smallest ? "(using smallest per-config interval)" : "(default)";
    try {
        log("Next sync scheduled in " + std::to_string(wait) + " seconds " + why);
    } catch (const std::exception& e) {
        std::cerr << "Log not written: " << e.what() << '\n';
    }
    return wait;
}

// Waits one slice of the interval; false when a stop was asked for before or during it.
bool SyncEngine::_wait_one_second() {
    std::unique_lock lock(wait_mutex_);
    if (_stop_flag.load()) return false;
    // wait_for returns the value of the predicate: true after a stop, false when the second has
    // passed. The predicate also keeps a spurious wake-up from ending the slice early.
    return !wait_cv_.wait_for(lock, std::chrono::seconds(1), [this] { return _stop_flag.load(); });
}

bool SyncEngine::_run(RunTrace& trace) {
    RunTrace::Frame run_frame(trace, "run_once");
    // Read once per pass and never changed afterwards, so all configurations of the pass work with
    // the same values while log() shares them from other threads.
    const auto settings = std::make_shared<const config::InstallationSettings>(config::read_installation_settings());
    {
        const std::lock_guard lock(settings_mutex_);
        settings_ = settings;
    }
    {
        RunTrace::Frame frame(trace, "has_internet");
        // Without internet the pass ends before any configuration is read, so nothing is reported
        // for them.
        if (!mlvutil::has_internet(*this, *settings)) return false;
    }
    Json db_conf;
    std::vector<Json> api_confs;
    {
        RunTrace::Frame frame(trace, "get_db_conf");
        db_conf = get_db_conf_();
    }
    {
        RunTrace::Frame frame(trace, "get_api_conf");
        api_confs = get_api_conf_();
    }
    if (api_confs.empty()) {
        log("No API configurations found to sync.");
        return true;
    }

    // The state before any change, passed along with the results in the final hand-back. It has to
    // be copied now, because the loop moves the records out of `api_confs`.
    const std::vector<Json> started = api_confs;
    bool every_one_succeeded = true;
    std::vector<Json> kept;
    kept.reserve(api_confs.size());
    const std::size_t count = api_confs.size();
    for (std::size_t i = 0; i < count; ++i) {
        Json& api_conf = api_confs[i];
        RunTrace::Frame frame(trace, describe(api_conf, i + 1, count));
        // Read once for the configuration's turn; the record itself carries the watermarks the turn moves.
        const config::ApiConfig stored = config::read_api_config(api_conf, config::Defaults::engine);
        // The position before the turn. Skips and failures report this one, a finished delivery
        // the position it reached.
        const auto cursor = read_cursor(api_conf);
        if (published_is(api_conf, "No", false)) {
            log(" Skipped (Published = No)");
            report(stored, api_conf, cursor, *settings, Outcome::skipped, "Published = No", {});
            // Skipped configurations are kept as well, so the final hand-back covers the full list
            // in its original order.
            kept.push_back(std::move(api_conf));
            continue;
        }
        const std::string position = "[" + std::to_string(i + 1) + "/" + std::to_string(count) + "]";
        if (_paused(stored, position)) {
            report(stored, api_conf, cursor, *settings, Outcome::skipped, "Paused: the service asked to wait", {});
            kept.push_back(std::move(api_conf));
            continue;
        }
        // _process takes the record by move, so after an error this copy is what can still be
        // reported and handed back. It equals the record in `started`.
        Json unchanged = api_conf;
        // Filled by reference during delivery, so rows sent before an exception still appear in
        // the failure report.
        Count count;
        try {
            Json done = _process(std::move(api_conf), stored, cursor, db_conf, *settings, position, trace, count);
            const auto reached = read_cursor(done);
            // Tested first because _process returns early for an empty URL, and the counts then
            // say nothing about a delivery.
            if (trim_blanks(stored.url).empty())
                report(stored, done, reached, *settings, Outcome::skipped, "URL is empty", count);
            else if (!count.complete)
                report(stored, done, reached, *settings, Outcome::skipped, "Stopped before every row was sent", count);
            else report(stored, done, reached, *settings, Outcome::success, "", count);
            kept.push_back(std::move(done));
        } catch (const DeliveryAbandoned& abandoned) {
            // Delivery logged it; a struggling service holds back no other configuration.
            trace.forget_handled_error();
            // Only this kind of abandoned delivery carries a requested wait. After the others, the
            // next pass tries the configuration again.
            if (const auto* pause = dynamic_cast<const RetryLater*>(&abandoned))
                _pause(stored, pause->asked_seconds, pause->wait_seconds);
            report(stored, unchanged, cursor, *settings, Outcome::failure, first_line(abandoned.what()), count);
            kept.push_back(std::move(unchanged));
            every_one_succeeded = false;
        } catch (const std::exception& error) {
            // Reported before rethrowing, because the pass ends here: later configurations are not
            // visited and the final hand-back is not reached. What was handed back during delivery
            // is then all the receiver has got.
            report(stored, unchanged, cursor, *settings, Outcome::failure, first_line(error.what()), count);
            throw;
        }
    }

    // Each configuration's record after its turn, next to the list as it was read.
    if (update_api_conf_ && !kept.empty()) {
        RunTrace::Frame frame(
            trace, "update_api_conf (final hand-back of " + std::to_string(kept.size()) + " configurations)");
        update_api_conf_(kept, started);
    }
    return every_one_succeeded;
}

// Delivers one configuration and returns its record with the watermarks moved. For a month table,
// the leftovers of last month come first and the current table second, both adding to the same
// `count`.
Json SyncEngine::_process(Json api_conf, const config::ApiConfig& stored, const std::optional<CursorState>& cursor,
                          const Json& db_conf, const config::InstallationSettings& settings,
                          const std::string& position, RunTrace& trace, Count& count) {
    // Copied before any watermark is selected or moved, so that each hand-back of this turn can be
    // compared with the same starting point.
    const Json started = api_conf;
    const auto url = api_conf.find("url");
    log(position +
        " Processing API: " + (url == api_conf.end() ? std::string("No URL") : masked_url(config::value_text(*url))));
    // The skip reads the URL as delivery will: null counts as empty.
    if (trim_blanks(stored.url).empty()) {
        log("Skipping: URL is empty.");
        return api_conf;
    }

    const Date today = local_date(clock_());
    const std::string table = month_table(stored, today);
    // An empty name means the configuration reads no month table, and the caller's cursor stays
    // valid. Otherwise the record's watermarks are switched to the table, which is why the cursor
    // is read again for the delivery below.
    if (!table.empty()) {
        select_table_watermarks(api_conf, table, *this);
        _drain_last_month(api_conf, stored, started, db_conf, settings, today, trace, count);
    }
    FiltersHandBack hand_back;
    if (update_api_conf_) {
        // Holds `started` by reference, so it must not outlive this call.
        hand_back = [this, &started](const Json& changed) { update_api_conf_({changed}, {started}); };
    }
    // A month table brings its own watermarks.
    _deliver(api_conf, stored, table.empty() ? cursor : read_cursor(api_conf), db_conf, settings, today, trace,
             hand_back, count);
    return api_conf;
}

// Punches written late into last month's table are read from its own watermarks
// during the first days of a month, before the current table.
void SyncEngine::_drain_last_month(Json& api_conf, const config::ApiConfig& stored, const Json& started,
                                   const Json& db_conf, const config::InstallationSettings& settings, Date today,
                                   RunTrace& trace, Count& count) {
    // With month_drain_days at 3 the drain runs from the 1st to the 3rd; at 0 it never runs, since
    // days count from 1. A fixed target month is not drained.
    if (stored.target_month != "Current" || today.day > settings.month_drain_days) return;
    config::ApiConfig last_month = stored;
    last_month.target_month = last_month_text(today);
    const std::string table = month_table(last_month, today);
    auto drained = stored_table_config(api_conf, table);
    // No stored configuration for that table means there is no position to continue from.
    if (!drained) return;
    log("Draining last month's table '" + table + "' for late punches.");
    RunTrace::Frame frame(trace, "drain " + table);
    try {
        FiltersHandBack hand_back;
        if (update_api_conf_) {
            // The drained copy's watermarks are first put into the main record, because the
            // receiver gets the whole configuration and not the copy.
            hand_back = [&](const Json& changed) {
                keep_table_watermarks(api_conf, table, changed);
                update_api_conf_({api_conf}, {started});
            };
        }
        Count drained_count;
        _deliver(*drained, last_month, read_cursor(*drained), db_conf, settings, today, trace, hand_back,
                 drained_count);
        count.add(drained_count);
        // Repeated after the delivery so that the record holds the final watermarks even when no
        // hand-back is set.
        keep_table_watermarks(api_conf, table, *drained);
    } catch (const std::exception& error) {
        // Last month's table may be gone; the current one is read all the same.
        log("Draining '" + table + "' failed: " + error.what());
    }
}

// Sends batch after batch until one is not full, the cursor stands still, a stop is requested or
// the catch-up time is used up. The time is checked only between batches, so one batch runs in any
// case. With 60 s, batches ending at 25 s and 50 s may be followed by another, while one ending at
// 75 s is the last; with 0 there is exactly one.
void SyncEngine::_deliver(Json& api_conf, const config::ApiConfig& stored, std::optional<CursorState> cursor,
                          const Json& db_conf, const config::InstallationSettings& settings, Date today,
                          RunTrace& trace, const FiltersHandBack& hand_back, Count& count) {
    std::unique_ptr<DeliveryHistory> history;
    {
        RunTrace::Frame frame(trace, "delivery ledger");
        history = DeliveryHistory::open(api_conf, history_source(stored, today), DeliveryHistory::Use::deliver, *this,
                                        clock_());
    }
    const auto started = std::chrono::steady_clock::now();
    const auto catch_up = std::chrono::seconds(std::max(settings.catch_up_seconds, 0));
    WatermarkSaves saves(hand_back, history != nullptr, api_conf);
    // The look-back window is read again by the first batch of a run only. Without a
    // moving watermark the next batch would be the same one.
    try {
        for (bool first = true;; first = false) {
            if (!_deliver_batch(api_conf, stored, cursor, db_conf, settings, today, trace, saves.next_batch(), count,
                                history.get(), first))
                break;
            auto after = read_cursor(api_conf);
            // A configuration without a cursor therefore gets one batch per run.
            if (!cursor || !after || cursor->value == after->value) break;
            if (stop_requested() || std::chrono::steady_clock::now() - started >= catch_up) break;
            log("Full batch delivered: fetching the next one to catch up.");
            cursor = std::move(after);
        }
    } catch (...) {
        // The saves are finished on both ways out, because earlier batches may have moved the
        // watermark before this error.
        saves.finish(api_conf, *this);
        throw;
    }
    saves.finish(api_conf, *this);
}

// Reads one batch, sends it and moves the watermark over the handled rows. True means that
// everything was sent and the fetch was full, so more rows may follow; it is the only result that
// lets _deliver go on.
bool SyncEngine::_deliver_batch(Json& api_conf, const config::ApiConfig& stored,
                                const std::optional<CursorState>& cursor, const Json& db_conf,
                                const config::InstallationSettings& settings, Date today, RunTrace& trace,
                                const FiltersHandBack& hand_back, Count& count, DeliveryHistory* history,
                                bool look_back) {
    const PendingRows pending = pending_rows(db_conf, stored, api_conf, cursor, *this, settings, today, trace, history,
                                             look_back);
    const Rows& waiting = pending.waiting();
    // Known only from here on. If reading the rows throws, the count stays unknown, which the
    // status keeps apart from 0.
    count.waiting = count.waiting.value_or(0) + waiting.size();
    count.skipped += pending.skipped();
    const WatermarkRows watermark_rows(cursor, history != nullptr, local_position(clock_()),
                                       settings.future_tolerance_seconds);
    count.future_dated += watermark_rows.future_dated(pending.fetched);
    // Moves the watermark, counted from the position the batch began with. The rows pass through
    // `watermark_rows` first, which knows the future tolerance, so the rows given here need not
    // all count for the new position.
    const auto advance = [&](const Rows& delivered) {
        RunTrace::Frame frame(trace, "_update_last_run_filters");
        _update_last_run_filters(api_conf, cursor, stored.url, watermark_rows.of(delivered), *this, hand_back,
                                 history == nullptr);
    };
    if (waiting.empty()) {
        log("No records found to sync.");
        // Rows recorded by a run stopped before its watermark was saved.
        if (history != nullptr && !pending.fetched.empty()) advance(pending.fetched);
        return false;
    }
    watermark_rows.name_future_dated(waiting, *this);

    std::vector<Payload> payloads;
    {
        RunTrace::Frame frame(trace, "_build_payloads");
        payloads = _build_payloads(waiting, stored.field_mapping, *this, clock_);
    }
    // Each accepted request is recorded at once: a process killed later repeats at most
    // the request in flight. Rows refused are set aside as they come; the watermark
    // passes both (`handled`).
    std::size_t handled = 0;
    std::size_t delivered = 0;
    // `first` and `rows` refer to `waiting`: 100 and 50 record rows 100 to 149 and set `handled`
    // to 150. The fingerprints run parallel to the waiting rows, so the same offsets apply to
    // both.
    const auto record = [&](std::size_t first, std::size_t rows) {
        const auto from = waiting.begin() + static_cast<std::ptrdiff_t>(first);
        if (history != nullptr) {
            const auto fingerprints = pending.fingerprints.begin() + static_cast<std::ptrdiff_t>(first);
            history->record(Rows(from, from + static_cast<std::ptrdiff_t>(rows)),
                            std::vector<std::string>(fingerprints, fingerprints + static_cast<std::ptrdiff_t>(rows)),
                            clock_());
        }
        delivered += rows;
        handled = first + rows;
    };
    DeliveryRows rows;
    rows.fingerprints = pending.fingerprints;
    const auto set_aside = RejectedRows::open(api_conf, stored, cursor, history_source(stored, today));
    // The refusal handler is installed only when there is a place to set rows aside.
    if (set_aside) {
        rows.rejected = [&](std::size_t index, const RowRefusal& refusal) {
            set_aside->set_aside(waiting[index], rows.fingerprints[index], refusal, *this, clock_());
            ++count.rejected;
            // A refused row counts as handled but not as delivered. If rows 0 to 9 were accepted
            // and row 10 is refused, `handled` becomes 11 while `delivered` stays 10.
            handled = index + 1;
        };
    }
    bool whole = false;
    try {
        RunTrace::Frame frame(trace, "_send_to_api");
        whole = _send_to_api(payloads, stored, *this, _stop_flag, delivery_limits(settings), record, rows);
    } catch (const std::exception&) {
        count.sent += delivered;
        // Progress made before the error is kept, so the next run starts behind it. `handled`
        // counts waiting rows, while the watermark follows the fetched ones, which also include
        // rows skipped as delivered before; delivered_prefix translates between the two.
        if (handled > 0) advance(delivered_prefix(pending.fetched, waiting, handled));
        throw;
    }
    count.sent += delivered;
    if (!whole) {
        // Sending ended early without an error. The flag makes _run report the configuration as
        // stopped instead of successful, and the watermark moves only over the handled part.
        count.complete = false;
        if (handled > 0) advance(delivered_prefix(pending.fetched, waiting, handled));
        return false;
    }
    // After a whole batch the watermark passes everything fetched, including rows skipped as
    // delivered before, so they are not what holds the position back.
    advance(pending.fetched);
    return pending.full;
}

}  // namespace mlv::engine
