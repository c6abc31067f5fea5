/*
 * Shows what one configuration would send. The number given selects a record from the stored list,
 * the engine builds the preview from it with the database record, the installation settings and
 * today's date, and the text goes to standard output. A number outside the list ends with status 2
 * before the database record is read.
 */
#include "background/preview_mode.h"

#include <exception>
#include <iostream>
#include <vector>

#include "config/config_dir.h"
#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/source/source_choice.h"
#include "engine/sync/preview.h"
#include "engine/values/whole_number.h"

namespace mlv::background {

int run_preview_mode(const std::string& number) {
    using config::Json;
    // Read as they are: a preview completes nothing in the files (no _id written back).
    const std::vector<Json> api_confs = config::read_api_config_sequence(
        config::load_json(config::config_file("api_config.json"), Json::object()));
    const auto position = engine::whole_number(Json(number));
    // Missing and too small values are ruled out before the cast to an unsigned type, and the
    // upper bound keeps the index below in range: "2" selects element 1.
    if (!position || *position < 1 || static_cast<std::size_t>(*position) > api_confs.size()) {
        std::cerr << "--preview takes the number of an API configuration, 1 to " << api_confs.size() << ".\n";
        return 2;
    }
    const Json& api_conf = api_confs[static_cast<std::size_t>(*position - 1)];
    Json db_conf = config::load_json(config::config_file("db_config.json"), Json::object());
    if (!db_conf.is_object()) db_conf = Json::object();
    // Covers reading the installation settings as well as building the preview and its text; an
    // exception from these becomes one line on standard error and status 1.
    try {
        const engine::Preview preview = engine::preview_configuration(
            db_conf, api_conf, config::read_installation_settings(), engine::local_today());
        std::cout << engine::preview_text(preview) << std::flush;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Preview failed: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace mlv::background
