#pragma once
// Month tables: a watermark belongs to the table it was read from. The current
// table's stays in last_run_filters (and last_run_delivered), last_run_table names
// that table, and the other tables' are kept under table_filters by table name, each
// as {"last_run_filters": ..., "last_run_delivered": ...}.

#include <optional>
#include <string>

#include "config/json_file.h"
#include "engine/logger.h"

namespace mlv::engine {

// The watermark keys of `api_conf` (last_run_filters, last_run_delivered) that it holds.
config::Json watermark_state(const config::Json& api_conf);

// Makes `table` the current table of `api_conf`. A record without last_run_table
// counts as holding `table`'s watermarks. When another table's are current, they move
// under table_filters and `table` takes its own stored ones, or blank ones with the
// same columns; the switch is logged.
void select_table_watermarks(config::Json& api_conf, const std::string& table, Logger& log);

// A copy of `api_conf` that reads `table` from the watermarks stored for it under
// table_filters; nothing when none are stored.
std::optional<config::Json> stored_table_config(const config::Json& api_conf, const std::string& table);

// Stores the watermarks of `drained` (a stored_table_config of `table`, maybe
// advanced) under table_filters again.
void keep_table_watermarks(config::Json& api_conf, const std::string& table, const config::Json& drained);

}  // namespace mlv::engine
