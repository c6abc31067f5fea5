#pragma once
// Keeps sync_status.json: each configuration's last outcome as the runs report it,
// and the stall warning. Used by whichever process syncs the folder.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "config/sync_status.h"
#include "engine/alerts/alerts.h"
#include "engine/sync/run_report.h"

namespace mlv::engine {

class StatusRecorder final : public RunReport {
public:
    using Now = std::function<config::Clock::time_point()>;
    // A stall or a recovery, said once each: a short title and the whole message.
    using Announce = std::function<void(const std::string& title, const std::string& message)>;

    explicit StatusRecorder(std::filesystem::path file, Announce announce, Now now = config::Clock::now);

    // Throws std::runtime_error when the file cannot be written.
    void finished(const ConfigOutcome& outcome, const config::InstallationSettings& settings) override;
    void next_run(std::chrono::seconds wait) override;
    // After a retry or a discard: how many rows the configuration has set aside now.
    void set_rows_rejected(const std::string& id, long long count);

    // Stalls, recoveries and rows rejected by a run are raised there too; none by default. Set before the first run.
    void set_alerts(Alerts* alerts) { alerts_ = alerts; }

private:
    std::filesystem::path file_;
    Announce announce_;
    Now now_;
    Alerts* alerts_ = nullptr;
    std::mutex mutex_;  // a Run Once Now may overlap continuous sync
};

}  // namespace mlv::engine
