#include "config/record_fields.h"

namespace mlv::config {
namespace {

bool has_kind(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::text: return value.is_string();
    case Kind::flag: return true;
    case Kind::whole: return true;
    case Kind::object: return value.is_object();
    case Kind::number: return value.is_number();
    }
    return false;
}

bool is_empty(const Json& value) {
    return value.is_string() ? value.get_ref<const std::string&>().empty() : value.empty();
}

}  // namespace

bool truthy(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string:
    case Json::value_t::array:
    case Json::value_t::object: return !is_empty(value);
    default: return false;
    }
}

Json field_value(const Json& record, std::string_view key, Kind kind, const Json& fallback, bool empty_is_absent) {
    const auto found = record.find(key);
    if (found == record.end() || !has_kind(*found, kind) || (empty_is_absent && is_empty(*found))) {
        return fallback;
    }
    return kind == Kind::flag ? Json(truthy(*found)) : *found;
}

}  // namespace mlv::config
