#pragma once
// Shared by the sync integration tests: one configuration folder for the process
// (MARLEVO_CONFIG_DIR is read once), a loopback receiver, and the test MariaDB.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/json_file.h"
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

// Noon of a local date, for an engine's wall clock.
std::time_t local_noon(engine::Date date);

}  // namespace mlv::test
