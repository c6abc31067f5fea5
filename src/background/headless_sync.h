#pragma once
// What every headless start that syncs sets up, in one place: the folder's claim, the
// records (read again when someone else changed the files, hand-backs merged into the
// file as it is), an engine over them, the folder's run status and the process's alerts.

#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "config/json_file.h"
#include "config/shared_files.h"
#include "config/sync_claim.h"
#include "engine/alerts/alerts.h"
#include "engine/sync/status_recorder.h"
#include "engine/sync/sync_engine.h"

namespace mlv::background {

// Only the sync thread calls them, but they copy under one lock so that the rule holds
// if that ever changes.
class BackgroundRecords {
public:
    BackgroundRecords();

    config::Json db_conf();
    std::vector<config::Json> api_confs();
    void take_back(const std::vector<config::Json>& given, const std::vector<config::Json>& started);

private:
    std::mutex mutex_;
    config::SharedJsonFile db_file_;
    config::SharedApiConfigs api_file_;
    config::Json db_conf_ = config::Json::object();
    std::vector<config::Json> api_confs_;
};

// Stalls and recoveries go to the engine's log and the alerts; alerts that could not be
// sent go to the engine's log too. The alerts listen to damaged files and failed saves.
struct HeadlessSync {
    HeadlessSync(config::SyncClaim claim, engine::SyncEngine::StatusSink sink);

    config::SyncClaim claim;  // held while the process syncs
    BackgroundRecords records;
    engine::SyncEngine engine;
    engine::StatusRecorder status;
    std::unique_ptr<engine::Alerts> alerts;
};

// Claims the folder and sets up its sync; the one-line refusal when another process
// syncs it or the claim failed.
std::variant<std::unique_ptr<HeadlessSync>, std::string> start_headless_sync(engine::SyncEngine::StatusSink sink);

// Whether auto_config.json switches continuous sync on, as the file stands now.
bool auto_sync_enabled();

}  // namespace mlv::background
