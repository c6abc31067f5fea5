/*
 * Reads single values out of stored JSON records, treating an absent key as an ordinary case:
 * text_field answers it with the fallback, truthy_field with false.
 */
#include "engine/source/record_fields.h"

#include "config/record_fields.h"
#include "engine/text/blanks.h"

namespace mlv::engine {

std::string value_text(const config::Json& value) {
    // dump() would put quotes and escapes around a string, so strings are taken out directly.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string text_field(const config::Json& record, const char* key, std::string_view fallback) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return std::string(fallback);
    }
    return value_text(*found);
}

bool truthy_field(const config::Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && config::truthy(*found);
}

std::string trimmed(std::string_view text) { return std::string(trim_blanks(text)); }

}  // namespace mlv::engine
