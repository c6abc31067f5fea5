#pragma once
// Which body a request carries: only the exact content type "application/json" gives
// JSON; any other gives form fields.

#include <string>
#include <vector>

#include "engine/delivery/payloads.h"

namespace mlv::engine {

bool is_json_content(const std::string& content_type);

// One-by-one mode: the payload as a JSON object or as form fields.
std::string record_body(const Payload& payload, const std::string& content_type);

// Array mode: the JSON array (wrapped in {"<array_field>": ...} when named), or one form
// field named array_field ("data" when empty) holding the spaced JSON text.
std::string batch_body(const std::vector<Payload>& payloads, const std::string& content_type,
                       const std::string& array_field);

}  // namespace mlv::engine
