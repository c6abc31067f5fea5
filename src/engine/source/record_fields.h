#pragma once
// Reading the text and switch keys of the stored records.

#include <string>
#include <string_view>

#include "config/json_file.h"

namespace mlv::engine {

// A stored value as text: a text as it is, anything else as its JSON text.
std::string value_text(const config::Json& value);

// The key's text; `fallback` when the key is absent or null. A number or boolean
// stored by hand gives its JSON text.
std::string text_field(const config::Json& record, const char* key, std::string_view fallback = {});

// True for true, non-zero numbers and non-empty texts, arrays and objects.
bool truthy_field(const config::Json& record, const char* key);

// Without leading and trailing blanks (see engine/text/blanks.h).
std::string trimmed(std::string_view text);

}  // namespace mlv::engine
