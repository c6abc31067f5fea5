#pragma once
// JSON bodies: UTF-8, members in payload order. Decimals and times of day travel as
// strings of their text forms, a NaN or infinite float as null.

#include <string>
#include <vector>

#include "config/json_file.h"
#include "engine/delivery/payloads.h"

namespace mlv::engine {

config::Json payload_json(const Payload& payload);

// The array of all payloads, or {"<array_field>": [...]} when array_field is not empty.
config::Json payloads_json(const std::vector<Payload>& payloads, const std::string& array_field);

// Compact JSON text with non-ASCII characters kept.
std::string compact_json_text(const config::Json& value);

// JSON text with a blank after every comma and colon and non-ASCII kept:
// [{"a": 1, "b": "x"}, {"a": 2}].
std::string spaced_json_text(const config::Json& value);

}  // namespace mlv::engine
