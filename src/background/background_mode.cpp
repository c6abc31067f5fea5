#include "background/background_mode.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/sync/sync_engine.h"
#include "platform/termination.h"

namespace mlv::background {
namespace {

using config::Json;

// The records read once at start; only the sync thread changes them, but the getters
// copy under the same lock so that the rule holds if that ever changes.
class BackgroundRecords {
public:
    BackgroundRecords(Json db_conf, std::vector<Json> api_confs)
        : db_conf_(std::move(db_conf)), api_confs_(std::move(api_confs)) {}

    Json db_conf() {
        std::lock_guard lock(mutex_);
        return db_conf_;
    }

    std::vector<Json> api_confs() {
        std::lock_guard lock(mutex_);
        return api_confs_;
    }

    void take_back(const std::vector<Json>& given) {
        std::lock_guard lock(mutex_);
        config::merge_last_run_filters(api_confs_, given);
        config::save_json(config::config_file("api_config.json"), Json(api_confs_));
    }

private:
    std::mutex mutex_;
    Json db_conf_;
    std::vector<Json> api_confs_;
};

bool auto_sync_enabled() {
    return config::read_auto_config(config::load_json(config::config_file("auto_config.json"), Json::object()))
        .auto_enabled;
}

}  // namespace

int run_background_mode() {
    // Before anything else, so that Ctrl+C during start-up also ends with status 0.
    platform::prepare_termination_wait();
    if (!auto_sync_enabled()) {
        std::cout << "Auto sync disabled. Exiting background mode." << std::endl;
        return 0;
    }

    Json db_conf = config::load_json(config::config_file("db_config.json"), Json::object());
    if (!db_conf.is_object()) db_conf = Json::object();
    BackgroundRecords records(
        std::move(db_conf),
        config::read_api_config_sequence(config::load_json(config::config_file("api_config.json"), Json::object())));

    std::cout << config::app_title << " started in background mode (Auto Sync)." << std::endl;

    engine::SyncEngine engine([&records] { return records.db_conf(); },
                              [&records] { return records.api_confs(); },
                              [](const std::string&) {},
                              [&records](const std::vector<Json>& given) { records.take_back(given); });
    engine.clear_stop();
    std::thread([&engine] { engine.run_forever(); }).detach();

    std::cout << "Auto sync is running in background. Press Ctrl+C to stop." << std::endl;
    platform::wait_for_termination();
    // A run under way is cut off where it stands; every file write is atomic.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace mlv::background
