#pragma once
// Mapping fetched rows to request bodies through a configuration's field_mapping.

#include <string>
#include <utility>
#include <vector>

#include "config/json_file.h"
#include "config/wall_clock.h"
#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

// API field name -> value, in field_mapping order. Values are null, text, or the row's
// whole number, float, boolean, decimal or time of day passed through unchanged.
using Payload = std::vector<std::pair<std::string, Value>>;

// One payload per row, in row order. Missing columns give null; nothing fails. Logs
// "[{time}] Built {count} payloads with datetime conversion." with the local time of `clock`.
std::vector<Payload> _build_payloads(const Rows& rows, const config::Json& map_conf, Logger& logger,
                                     const config::WallClock& clock = config::system_time);

// The fields of field_mapping whose value is a literal text rather than a column, in
// mapping order.
std::vector<std::string> literal_fields(const config::Json& map_conf);

// The column names field_mapping reads, in mapping order.
std::vector<std::string> mapped_columns(const config::Json& map_conf);

}  // namespace mlv::engine
