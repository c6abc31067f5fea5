/*
 * Picks the configurations to check, one by number or the whole list, and hands them with the
 * database record, the installation settings and today's date to the engine's check. The report
 * goes to standard output and the verdict becomes the exit status. The number is judged before the
 * database record is read, so a wrong one ends early with status 2.
 */
#include "background/check_mode.h"

#include <iostream>
#include <vector>

#include "config/config_dir.h"
#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/source/source_choice.h"
#include "engine/sync/configuration_check.h"
#include "engine/values/whole_number.h"

namespace mlv::background {

int run_check_mode(const std::string& number) {
    using config::Json;
    // Read as they are: a check completes nothing in the files (no _id written back).
    std::vector<Json> api_confs = config::read_api_config_sequence(
        config::load_json(config::config_file("api_config.json"), Json::object()));
    if (!number.empty()) {
        const auto position = engine::whole_number(Json(number));
        // The test against 1 comes before the cast: a negative number turned into size_t would
        // become huge. With 3 configurations, 1 to 3 pass and 0 or 4 are refused.
        if (!position || *position < 1 || static_cast<std::size_t>(*position) > api_confs.size()) {
            std::cerr << "--check takes the number of an API configuration, 1 to " << api_confs.size() << ".\n";
            return 2;
        }
        api_confs = {api_confs[static_cast<std::size_t>(*position - 1)]};
    }
    // Reached with an empty list only when no number was given, as no number fits an empty list.
    if (api_confs.empty()) {
        std::cout << "No API configurations found to check.\n";
        return 1;
    }
    Json db_conf = config::load_json(config::config_file("db_config.json"), Json::object());
    if (!db_conf.is_object()) db_conf = Json::object();
    const engine::ConfigurationsCheck check =
        engine::check_configurations(db_conf, api_confs, config::read_installation_settings(), engine::local_today());
    std::cout << check.text << std::flush;
    return check.passed ? 0 : 1;
}

}  // namespace mlv::background
