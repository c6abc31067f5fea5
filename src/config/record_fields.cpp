/*
 * Turns one key of a JSON record into a typed value or its fallback. field_value first lets
 * has_kind and, on request, is_empty turn down what is stored, then converts flags through truthy
 * and texts through value_text; other kinds pass unchanged. text_field and truthy_field skip the
 * kind check.
 */
#include "config/record_fields.h"

namespace mlv::config {
namespace {

// The engine takes a text key's other JSON values as their text, as it sends them; a
// form shows its default instead.
bool has_kind(const Json& value, Kind kind, Defaults defaults) {
    switch (kind) {
    case Kind::text: return defaults == Defaults::engine ? !value.is_null() : value.is_string();
    // Even null is accepted, so a null stored under a flag reads as false, not as its default.
    case Kind::flag: return true;
    case Kind::as_stored: return true;
    case Kind::object: return value.is_object();
    case Kind::number: return value.is_number();
    }
    return false;
}

bool is_empty(const Json& value) {
    // Null counts as empty too, while numbers and booleans never do: a stored 0 or false is kept.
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

Json field_value(const Json& record, std::string_view key, Kind kind, const Json& fallback, bool empty_is_absent,
                 Defaults defaults) {
    const auto found = record.find(key);
    if (found == record.end() || !has_kind(*found, kind, defaults) || (empty_is_absent && is_empty(*found))) {
        return fallback;
    }
    switch (kind) {
    case Kind::flag: return truthy(*found);
    // For the engine a stored 3306 becomes "3306"; for the editor has_kind has already sent it to
    // the fallback.
    case Kind::text: return value_text(*found);
    default: return *found;
    }
}

std::string value_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string text_field(const Json& record, std::string_view key, std::string_view fallback) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) return std::string(fallback);
    return value_text(*found);
}

bool truthy_field(const Json& record, std::string_view key) {
    const auto found = record.find(key);
    return found != record.end() && truthy(*found);
}

}  // namespace mlv::config
