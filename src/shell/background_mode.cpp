#include "shell/background_mode.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "config/config_dir.h"
#include "config/filter_merge.h"
#include "config/json_file.h"
#include "config/records.h"
#include "config/shared_files.h"
#include "engine/sync/sync_engine.h"
#include "platform/termination.h"
#include "shell/app_title.h"
#include "shell/sync_claim.h"

namespace mlv::shell {
namespace {

using config::Json;

// The records as this process last read or wrote them; the getters read the files
// again when someone else changed them, and hand-backs merge into the file as it is.
// Only the sync thread calls them, but they copy under one lock so that the rule
// holds if that ever changes.
class BackgroundRecords {
public:
    BackgroundRecords()
        : db_file_(config::config_file("db_config.json")),
          api_file_(config::config_file("api_config.json")),
          api_confs_(api_file_.load()) {}

    Json db_conf() {
        std::lock_guard lock(mutex_);
        if (auto read = db_file_.load_if_changed(Json::object())) db_conf_ = read->is_object() ? *read : Json::object();
        return db_conf_;
    }

    std::vector<Json> api_confs() {
        std::lock_guard lock(mutex_);
        if (auto read = api_file_.refresh(api_confs_)) api_confs_ = std::move(*read);
        return api_confs_;
    }

    void take_back(const std::vector<Json>& given, const std::vector<Json>& started) {
        std::lock_guard lock(mutex_);
        config::merge_last_run_filters(api_confs_, given, started);
        api_confs_ = api_file_.save(api_confs_);
    }

private:
    std::mutex mutex_;
    config::SharedJsonFile db_file_;
    config::SharedApiConfigs api_file_;
    Json db_conf_ = Json::object();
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
    const SyncClaim claim = claim_sync();
    if (!claim.lock) {
        std::cerr << claim.refusal << std::endl;
        return 1;
    }

    BackgroundRecords records;

    std::cout << app_title << " started in background mode (Auto Sync)." << std::endl;

    engine::SyncEngine engine([&records] { return records.db_conf(); },
                              [&records] { return records.api_confs(); },
                              [](const std::string&) {},
                              [&records](const std::vector<Json>& given, const std::vector<Json>& started) {
                                  records.take_back(given, started);
                              });
    engine.clear_stop();
    std::thread([&engine] { engine.run_forever(); }).detach();

    std::cout << "Auto sync is running in background. Press Ctrl+C to stop." << std::endl;
    platform::wait_for_termination();
    // A run under way is cut off where it stands; every file write is atomic.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace mlv::shell
