/*
 * Holds the records of a headless start and serves them to a sync engine through callbacks. A run
 * gets copies from the getters and hands its configurations to take_back, which merges their
 * filters into the kept list and writes that list out. The callbacks refer to the records, so the
 * records must outlive the engine.
 */
#include "shell/background_records.h"

#include <utility>

#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/records.h"

namespace mlv::shell {

using config::Json;

BackgroundRecords::BackgroundRecords(Json db_conf, std::vector<Json> api_confs)
    : db_conf_(std::move(db_conf)), api_confs_(std::move(api_confs)) {}

Json BackgroundRecords::db_conf() {
    std::lock_guard lock(mutex_);
    return db_conf_;
}

std::vector<Json> BackgroundRecords::api_confs() {
    std::lock_guard lock(mutex_);
    return api_confs_;
}

void BackgroundRecords::take_back(const std::vector<Json>& given) {
    std::lock_guard lock(mutex_);
    // The lock spans merge and save, so no getter copies a half-merged list.
    config::merge_last_run_filters(api_confs_, given);
    config::save_json(config::config_file("api_config.json"), Json(api_confs_));
}

BackgroundRecords read_background_records() {
    Json db_conf = config::load_json(config::config_file("db_config.json"), Json::object());
    if (!db_conf.is_object()) db_conf = Json::object();
    // Built directly in the return value, because the mutex member makes the class neither
    // copyable nor movable.
    return BackgroundRecords(
        std::move(db_conf),
        config::read_api_config_sequence(config::load_json(config::config_file("api_config.json"), Json::object())));
}

engine::SyncEngine background_engine(BackgroundRecords& records, engine::SyncEngine::StatusSink sink) {
    return engine::SyncEngine([&records] { return records.db_conf(); },
                              [&records] { return records.api_confs(); }, std::move(sink),
                              [&records](const std::vector<Json>& given) { records.take_back(given); });
}

}  // namespace mlv::shell
