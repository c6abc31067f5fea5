#pragma once
// The records a headless start syncs. The getters read the files again when someone
// else changed them, and hand-backs merge into the file as it is.

#include <memory>
#include <mutex>
#include <vector>

#include "config/json_file.h"
#include "config/shared_files.h"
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

// Whether auto_config.json switches continuous sync on, as the file stands now.
bool auto_sync_enabled();

// An engine that syncs `records` and saves what its runs hand back.
engine::SyncEngine background_engine(BackgroundRecords& records, engine::SyncEngine::StatusSink sink);

// The folder's run status, kept for `engine`'s runs; stalls and recoveries go to its log.
engine::StatusRecorder status_recorder(engine::SyncEngine& engine);

// The process's alerts to the system log, e-mail and webhook; alerts that could not be
// sent go to `engine`'s log. Listens to damaged files and failed saves.
std::unique_ptr<engine::Alerts> process_alerts(engine::SyncEngine& engine);

}  // namespace mlv::background
