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

// `field_mapping` is the object a configuration's typed view holds (config::ApiConfig).

// One payload per row, in row order. Missing columns give null; nothing fails. Logs
// "[{time}] Built {count} payloads with datetime conversion." with the local time of `clock`.
std::vector<Payload> _build_payloads(const Rows& rows, const config::Json& field_mapping, Logger& logger,
                                     const config::WallClock& clock = config::system_time);

// The fields of the mapping whose value is a literal text rather than a column, in
// mapping order.
std::vector<std::string> literal_fields(const config::Json& field_mapping);

// The column names the mapping reads, in mapping order.
std::vector<std::string> mapped_columns(const config::Json& field_mapping);

}  // namespace mlv::engine
