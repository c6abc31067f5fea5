#pragma once
// Advancing an API configuration's watermark (last_run_filters) after a complete
// delivery.

#include <functional>
#include <optional>
#include <string>

#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/values/value.h"
#include "engine/watermark/cursor_state.h"

namespace mlv::engine {

// Takes the changed configuration back; may throw to report a failed save.
using FiltersHandBack = std::function<void(const config::Json& api_config)>;

// Hands `api_config` back through `save` and logs how that went. Never throws.
void save_last_run_filters(const config::Json& api_config, const FiltersHandBack& save, Logger& logger);

// Moves the cursor (the first column of last_run_filters) of `api_config`, changed in
// place and holding `cursor` until then, to the value of the last row of `rows` that
// has one: the rows arrive in the database's order, so that is the largest the
// database knows. Numbers move only upward; other values on any difference. The other
// columns only filter and stay. Records under last_run_delivered the kind of the value
// and, when `remember_delivered` (an inclusive condition), the fingerprints of the rows
// that may equal it. Logs every decision, naming the configuration by its stored `url`;
// when something changed and `update_api_conf` is set, hands the configuration back
// through it. Never throws on its own.
void _update_last_run_filters(config::Json& api_config, const std::optional<CursorState>& cursor,
                              const std::string& url, const Rows& rows, Logger& logger,
                              const FiltersHandBack& update_api_conf, bool remember_delivered = false);

}  // namespace mlv::engine
