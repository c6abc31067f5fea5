#pragma once
// Shared by the sync integration tests: one configuration folder for the process
// (MARLEVO_CONFIG_DIR is read once), a loopback receiver, and the test MariaDB.

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/filter_merge.h"
#include "config/json_file.h"
#include "engine/sync/sync_engine.h"
#include "engine/values/value.h"
#include "support/recording_http_server.h"
#include "support/test_mariadb.h"

namespace mlv::test {

// Made once and named in MARLEVO_CONFIG_DIR, with an installation.json that keeps
// every probe on loopback.
std::filesystem::path config_dir();

// Takes every request and answers 200 with "{}"; keeps the bodies.
class Receiver {
public:
    Receiver();
    std::string url() const;
    std::size_t count() const;
    std::vector<std::string> bodies() const;

private:
    RecordingHttpServer server_;
};

// "MySQL" record for the test MariaDB, user and password protected.
config::Json db_config();

// What the application does with the engine: the getter returns the saved state, and
// every hand-back is merged into it.
class App {
public:
    App(config::Json db_conf, config::Json api_conf) : db_conf_(std::move(db_conf)), configs_{std::move(api_conf)} {}

    std::unique_ptr<engine::SyncEngine> engine() {
        return std::make_unique<engine::SyncEngine>(
            [this] { return db_conf_; },
            [this] {
                std::lock_guard lock(mutex_);
                return configs_;
            },
            [this](const std::string& message) {
                std::lock_guard lock(mutex_);
                lines_.push_back(message);
            },
            [this](const std::vector<config::Json>& given, const std::vector<config::Json>& started) {
                std::lock_guard lock(mutex_);
                config::merge_last_run_filters(configs_, given, started);
            });
    }

    config::Json config() {
        std::lock_guard lock(mutex_);
        return configs_.front();
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    config::Json db_conf_;
    std::mutex mutex_;
    std::vector<config::Json> configs_;
    std::vector<std::string> lines_;
};

// Noon of a local date, for an engine's wall clock.
std::time_t local_noon(engine::Date date);

}  // namespace mlv::test
