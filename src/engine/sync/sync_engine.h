#pragma once
// One sync run over all API configurations, once or continuously.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "config/wall_clock.h"
#include "engine/logger.h"
#include "engine/sync/run_report.h"
#include "engine/sync/run_trace.h"
#include "engine/values/value.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/delivery_history.h"
#include "engine/watermark/last_run_filters.h"

namespace mlv::engine {

class SyncEngine : public Logger {
public:
    using DbConfGetter = std::function<config::Json()>;
    using ApiConfGetter = std::function<std::vector<config::Json>()>;
    using StatusSink = std::function<void(const std::string&)>;
    // Takes back one or more configurations (`given`) with the same configurations as
    // the run read them (`started`), so that only what the run changed is taken; may
    // throw to report a failed save.
    using UpdateCallback =
        std::function<void(const std::vector<config::Json>& given, const std::vector<config::Json>& started)>;

    SyncEngine(DbConfGetter get_db_conf, ApiConfGetter get_api_conf, StatusSink enqueue_status,
               UpdateCallback update_api_conf = {});

    // Appends to sync.log, then hands the same text to the status sink. A line the log
    // cannot take goes to standard error instead and never fails the run.
    void log(const std::string& message) override;

    void stop();
    void clear_stop();
    bool stop_requested() const;

    // One run; never throws. True when the run went over every configuration without an
    // error, false when it failed or was skipped for want of connectivity.
    bool run_once();
    // Runs and waits in turn until stop() is called; never throws.
    void run_forever();

    // The wall clock of the runs: their log lines, pauses and month tables (tests set it).
    void set_clock(config::WallClock clock);

    // Where each configuration's outcome goes; none by default. Set before the first run.
    void set_run_report(RunReport* report);

private:
    // False when the run was skipped for want of connectivity.
    bool _run(RunTrace& trace);
    // "Sync error: ..." with the trace; to standard error when the log cannot be written.
    void report_error(const std::string& error, const RunTrace& trace);
    // The rows one configuration had waiting and sent in a run, over its tables.
    struct Count {
        std::optional<std::size_t> waiting;
        std::size_t sent = 0;
        bool complete = true;          // false when a stop cut one-by-one sending short
        std::size_t skipped = 0;       // fetched rows the ledger knew as delivered
        std::size_t future_dated = 0;  // fetched rows dated beyond the future tolerance
        std::size_t rejected = 0;      // rows the service refused, set aside
        void add(const Count& other);
    };

    // `stored` is the typed reading of `api_conf`, made once for the configuration's
    // turn, and `cursor` the cursor `api_conf` holds as the turn starts.
    config::Json _process(config::Json api_conf, const config::ApiConfig& stored,
                          const std::optional<CursorState>& cursor, const config::Json& db_conf,
                          const config::InstallationSettings& settings, const std::string& position, RunTrace& trace,
                          Count& count);
    // `cursor` is the one `record` holds now; `settings` installation.json as the run read it.
    void report(const config::ApiConfig& stored, const config::Json& record, const std::optional<CursorState>& cursor,
                const config::InstallationSettings& settings, Outcome outcome, const std::string& detail,
                const Count& count);
    // Whether a service asked this configuration to wait and the time is not up; logs so.
    bool _paused(const config::ApiConfig& stored, const std::string& position);
    void _pause(const config::ApiConfig& stored, std::int64_t asked_seconds, std::int64_t wait_seconds);
    void _drain_last_month(config::Json& api_conf, const config::ApiConfig& stored, const config::Json& started,
                           const config::Json& db_conf, const config::InstallationSettings& settings, Date today,
                           RunTrace& trace, Count& count);
    // Fetches, delivers and advances the watermarks of one configuration (`stored` as
    // read at the start of its turn, its watermarks in `api_conf`, whose cursor is
    // `cursor` now), handing it back through `hand_back` when they moved.
    // Adds what it found waiting and sent to `count`, also when it fails.
    // While batches come back full it fetches and delivers the next, up to the
    // installation's catch_up_seconds.
    void _deliver(config::Json& api_conf, const config::ApiConfig& stored, std::optional<CursorState> cursor,
                  const config::Json& db_conf, const config::InstallationSettings& settings, Date today,
                  RunTrace& trace, const FiltersHandBack& hand_back, Count& count);
    // One batch from `cursor`, its watermark moved as far as the service accepted it;
    // true when it was full and delivered whole, so that more may be waiting.
    bool _deliver_batch(config::Json& api_conf, const config::ApiConfig& stored,
                        const std::optional<CursorState>& cursor, const config::Json& db_conf,
                        const config::InstallationSettings& settings, Date today, RunTrace& trace,
                        const FiltersHandBack& hand_back, Count& count, DeliveryHistory* history, bool look_back);
    int _next_wait_seconds();
    bool _wait_one_second();

    DbConfGetter get_db_conf_;
    ApiConfGetter get_api_conf_;
    StatusSink enqueue_status_;
    UpdateCallback update_api_conf_;
    config::WallClock clock_ = config::system_time;
    RunReport* run_report_ = nullptr;

    std::atomic<bool> _stop_flag{false};
    std::mutex wait_mutex_;
    std::condition_variable wait_cv_;

    // Pauses that services asked for, by configuration; kept in memory only.
    struct Pause {
        std::chrono::steady_clock::time_point until;
        std::string local_time;  // HH:MM:SS of `until`, for the log
    };
    std::mutex pause_mutex_;
    std::map<std::string, Pause> pauses_;

    // installation.json as the latest run read it, for its log lines and those between
    // runs; none before the first run.
    std::mutex settings_mutex_;
    std::shared_ptr<const config::InstallationSettings> settings_;
};

}  // namespace mlv::engine
