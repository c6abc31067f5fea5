#include "config/record_fields.h"

namespace mlv::config {
namespace {

bool has_kind(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::text:
        return value.is_string();
    case Kind::flag:
        return value.is_boolean();
    case Kind::whole:
        return true;
    case Kind::object:
        return value.is_object();
    case Kind::number:
        return value.is_number();
    }
    return false;
}

bool is_empty(const Json& value) {
    return value.is_string() ? value.get_ref<const std::string&>().empty() : value.empty();
}

}  // namespace

Json field_value(const Json& record, std::string_view key, Kind kind, const Json& fallback, bool empty_is_absent) {
    const auto found = record.find(key);
    if (found == record.end() || !has_kind(*found, kind) || (empty_is_absent && is_empty(*found))) {
        return fallback;
    }
    return *found;
}

}  // namespace mlv::config
