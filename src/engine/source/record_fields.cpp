#include "engine/source/record_fields.h"

namespace mlv::engine {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

}  // namespace

std::string text_field(const config::Json& record, const char* key, std::string_view fallback) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return std::string(fallback);
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return found->dump();
}

bool truthy_field(const config::Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) {
        return false;
    }
    const config::Json& value = *found;
    switch (value.type()) {
    case config::Json::value_t::boolean:
        return value.get<bool>();
    case config::Json::value_t::number_integer:
    case config::Json::value_t::number_unsigned:
    case config::Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case config::Json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case config::Json::value_t::array:
    case config::Json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace mlv::engine
