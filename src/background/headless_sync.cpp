/*
 * Builds the parts of a headless sync and ties them together. The engine pulls its records through
 * callbacks that read changed files again, and hands run results back the same way, to be merged
 * and saved. The status recorder and the alerts both write to the engine's log, and the recorder
 * passes on to the alerts. The claim on the folder comes first: without it nothing else is built.
 */
#include "background/headless_sync.h"

#include <utility>

#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/records.h"
#include "platform/system_log.h"

namespace mlv::background {
namespace {

using config::Json;

// The callbacks hold `records` by reference, so it must outlive the engine and stay at its
// address.
engine::SyncEngine engine_over(BackgroundRecords& records, engine::SyncEngine::StatusSink sink) {
    return engine::SyncEngine([&records] { return records.db_conf(); }, [&records] { return records.api_confs(); },
                              std::move(sink),
                              [&records](const std::vector<Json>& given, const std::vector<Json>& started) {
                                  records.take_back(given, started);
                              });
}

engine::StatusRecorder status_of(engine::SyncEngine& engine) {
    return engine::StatusRecorder(
        config::config_file(config::sync_status_file),
        [&engine](const std::string& title, const std::string& message) { engine.log(title + ": " + message); });
}

std::unique_ptr<engine::Alerts> alerts_of(engine::SyncEngine& engine) {
    auto alerts = std::make_unique<engine::Alerts>([&engine](const std::string& message) { engine.log(message); },
                                                   std::make_unique<platform::SystemLog>(engine::system_log_ident));
    alerts->listen_to_admin_notices();
    return alerts;
}

}  // namespace

bool auto_sync_enabled() {
    return config::read_auto_config(config::load_json(config::config_file("auto_config.json"), Json::object()))
        .auto_enabled;
}

BackgroundRecords::BackgroundRecords()
    : db_file_(config::config_file("db_config.json")),
      api_file_(config::config_file("api_config.json")),
      api_confs_(api_file_.load()) {}

// An unchanged file gives no value and the cached copy is returned. A changed file whose content
// is not an object counts as an empty record.
Json BackgroundRecords::db_conf() {
    std::lock_guard lock(mutex_);
    if (auto read = db_file_.load_if_changed(Json::object())) db_conf_ = read->is_object() ? *read : Json::object();
    return db_conf_;
}

std::vector<Json> BackgroundRecords::api_confs() {
    std::lock_guard lock(mutex_);
    if (auto read = api_file_.refresh(api_confs_)) api_confs_ = std::move(*read);
    return api_confs_;
}

// Merges into the cached list first, then keeps what the save returns, so the cache follows the
// list as the file handling left it.
void BackgroundRecords::take_back(const std::vector<Json>& given, const std::vector<Json>& started) {
    std::lock_guard lock(mutex_);
    config::merge_last_run_filters(api_confs_, given, started);
    api_confs_ = api_file_.save(api_confs_);
}

// Members are built in the order the struct declares them: `records` before the engine that reads
// them, the engine before the status and alerts that log to it. Destruction runs the other way
// round, so each goes before what it refers to.
HeadlessSync::HeadlessSync(config::SyncClaim claim, engine::SyncEngine::StatusSink sink)
    : claim(std::move(claim)),
      engine(engine_over(records, std::move(sink))),
      status(status_of(engine)),
      alerts(alerts_of(engine)) {
    status.set_alerts(alerts.get());
    engine.set_run_report(&status);
}

std::variant<std::unique_ptr<HeadlessSync>, std::string> start_headless_sync(engine::SyncEngine::StatusSink sink) {
    config::SyncClaim claim = config::claim_sync();
    if (!claim.lock) return std::move(claim.refusal);
    // Lives on the heap because the callbacks hold references to its members; moving the pointer
    // leaves their addresses alone.
    return std::make_unique<HeadlessSync>(std::move(claim), std::move(sink));
}

}  // namespace mlv::background
