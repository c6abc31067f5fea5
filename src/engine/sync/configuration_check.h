#pragma once
// Whether a configuration can run, found without sending anything to its HR service or
// changing any file: its settings, the database and its statement as the preview runs
// it, the mapped columns, a connection to the service's host and, with `auth`, a token.

#include <string>
#include <vector>

#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct CheckResult {
    std::string check;   // "Database connection"
    bool passed = false;
    std::string detail;  // the reason when it failed; may add to OK
};

// Every check that can run: those needing a database connection only with one. `stored`
// is the typed reading of `api_conf`. Never throws.
std::vector<CheckResult> check_configuration(const config::Json& db_conf, const config::Json& api_conf,
                                             const config::ApiConfig& stored,
                                             const config::InstallationSettings& settings, Date today);

// "  Database connection: OK" or "  Database connection: {reason}", one line per check.
std::string check_text(const std::vector<CheckResult>& results);

bool all_passed(const std::vector<CheckResult>& results);

struct ConfigurationsCheck {
    std::string text;  // per configuration "[1/2] {masked url}", then its check lines
    bool passed = true;
};

// Checks each of `api_confs` in turn.
ConfigurationsCheck check_configurations(const config::Json& db_conf, const std::vector<config::Json>& api_confs,
                                         const config::InstallationSettings& settings, Date today);

}  // namespace mlv::engine
