#include "engine/delivery/json_encoding.h"

#include <cmath>
#include <variant>

#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

using config::Json;

struct JsonValue {
    Json operator()(const Null&) const { return nullptr; }
    Json operator()(const Text& text) const { return text.utf8; }
    Json operator()(std::int64_t number) const { return number; }
    Json operator()(std::uint64_t number) const { return number; }
    Json operator()(double number) const { return std::isfinite(number) ? Json(number) : Json(nullptr); }
    Json operator()(bool flag) const { return flag; }
    template <typename Other>
    Json operator()(const Other& other) const {
        return text_form(Value{other});
    }
};

}  // namespace

Json payload_json(const Payload& payload) {
    Json object = Json::object();
    for (const auto& [name, value] : payload) object.emplace(name, std::visit(JsonValue{}, value));
    return object;
}

Json payloads_json(const std::vector<Payload>& payloads, const std::string& array_field) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(payloads.size());
    for (const auto& payload : payloads) array.push_back(payload_json(payload));
    if (array_field.empty()) return array;
    Json wrapped = Json::object();
    wrapped.emplace(array_field, std::move(array));
    return wrapped;
}

std::string compact_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The indented form puts a line break after every "[", "{" and "," between members and
// before every closing bracket, and ": " between key and value; strings never hold a raw
// line break. Dropping the breaks, and turning ",\n" into ", ", leaves the spaced form.
std::string spaced_json_text(const Json& value) {
    const std::string indented = value.dump(0, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(indented.size());
    for (const char c : indented) {
        if (c != '\n')
            out += c;
        else if (!out.empty() && out.back() == ',')
            out += ' ';
    }
    return out;
}

}  // namespace mlv::engine
