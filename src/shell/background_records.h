#pragma once
// The records a headless start syncs: read from their files once at start, kept here,
// and saved again when a run hands back advanced watermarks.

#include <mutex>
#include <vector>

#include "config/json_file.h"
#include "engine/sync/sync_engine.h"

namespace mlv::shell {

// Only the sync thread changes them, but the getters copy under the same lock so that
// the rule holds if that ever changes.
class BackgroundRecords {
public:
    BackgroundRecords(config::Json db_conf, std::vector<config::Json> api_confs);

    config::Json db_conf();
    std::vector<config::Json> api_confs();
    void take_back(const std::vector<config::Json>& given);

private:
    std::mutex mutex_;
    config::Json db_conf_;
    std::vector<config::Json> api_confs_;
};

// db_config.json and api_config.json as they are now.
BackgroundRecords read_background_records();

// An engine that syncs `records` and saves what its runs hand back.
engine::SyncEngine background_engine(BackgroundRecords& records, engine::SyncEngine::StatusSink sink);

}  // namespace mlv::shell
