#pragma once
// Advancing an API configuration's watermarks (last_run_filters) after a complete
// delivery.

#include <functional>

#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

// Takes the changed configuration back; may throw to report a failed save.
using FiltersHandBack = std::function<void(const config::Json& api_config)>;

// Moves each watermark of `api_config` (changed in place) to the text form of the
// largest value of its column in `rows`: numbers only upward, any other difference in
// either direction. Logs every decision; when a column moved and `update_api_conf` is
// set, hands the configuration back through it. Never throws on its own.
void _update_last_run_filters(config::Json& api_config, const Rows& rows, Logger& logger,
                              const FiltersHandBack& update_api_conf);

}  // namespace mlv::engine
