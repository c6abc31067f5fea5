#pragma once
// JSON bodies: UTF-8 with non-ASCII kept, members in payload order. Decimals and times of
// day travel as strings of their text forms, a NaN or infinite float as null.

#include <string>
#include <vector>

#include "engine/delivery/payloads.h"

namespace mlv::engine {

// {"a":1,"b":"x"}
std::string json_object_text(const Payload& payload);

// [{...},{...}], or {"<array_field>":[...]} when array_field is not empty.
std::string json_array_text(const std::vector<Payload>& payloads, const std::string& array_field);

// A blank after every comma and colon: [{"a": 1, "b": "x"}, {"a": 2}].
std::string spaced_json_array_text(const std::vector<Payload>& payloads);

}  // namespace mlv::engine
