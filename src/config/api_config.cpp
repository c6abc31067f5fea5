/*
 * Reads API configuration records through one field table and puts the stored list of them in
 * order. Each table row ties a JSON key to a member and carries two defaults; the Defaults
 * argument says which reader is asking. The list passes through complete_api_configs, which gives
 * every object a verify_ssl and an _id of its own, and read_api_config_sequence then keeps just
 * the objects.
 */
#include <set>

#include "config/record_fields.h"

namespace mlv::config {
namespace {

using A = ApiConfig;

// Must stay above api_fields, which copies it while being initialized: objects in one source file
// are initialized in the order they are defined.
const Json default_field_mapping = {{"biometriccode", "UserId"}, {"logDate", "logDate"}};

// The two default columns differ on purpose of use: a record without batch_mode is "single" to the
// engine and "array" to the editor. A change in one column leaves the other reader as it was.
const Field<A> api_fields[] = {
    // key, kind, member, engine default, editor default, when an empty value counts as absent
    {"url", Kind::text, &A::url, "", ""},
    {"method", Kind::text, &A::method, "POST", "POST"},
    {"verify_ssl", Kind::flag, &A::verify_ssl, true, true},
    {"content_type", Kind::text, &A::content_type, "application/json", "application/x-www-form-urlencoded"},
    {"timeout", Kind::as_stored, &A::timeout, 30, 30},
    {"batch_mode", Kind::text, &A::batch_mode, "single", "array"},
    {"array_field", Kind::text, &A::array_field, "", "punches_data"},
    {"published", Kind::text, &A::published, "Yes", "Yes"},
    {"headers", Kind::text, &A::headers, "", "Authorization: Bearer YOUR_TOKEN_HERE"},
    {"table_name", Kind::text, &A::table_name, "", ""},
    {"custom_sql", Kind::text, &A::custom_sql, "", ""},
    {"limit", Kind::as_stored, &A::limit, 0, 500},
    {"field_mapping", Kind::object, &A::field_mapping, Json::object(), default_field_mapping,
     EmptyValue::editor_default},
    {"interval_time", Kind::as_stored, &A::interval_time, 0, 60},
    {"last_run_filters", Kind::object, &A::last_run_filters, Json::object(), Json::object()},
    {"use_dynamic_table", Kind::flag, &A::use_dynamic_table, false, false},
    {"table_pattern", Kind::text, &A::table_pattern, "", "attendance_{YYYY-MM}"},
    {"target_month", Kind::text, &A::target_month, "Current", "Current", EmptyValue::engine_default},
    {"_id", Kind::text, &A::id, "", ""},
    {"status_handling", Kind::as_stored, &A::status_handling, nullptr, nullptr},
    {"idempotency_header", Kind::text, &A::idempotency_header, "", ""},
    {"auth", Kind::as_stored, &A::auth, nullptr, nullptr},
};

}  // namespace

ApiConfig read_api_config(const Json& record, Defaults defaults) { return read_fields(record, api_fields, defaults); }

// A single stored object becomes a list of one; an empty object, or anything else that is no
// array, gives an empty list.
Json complete_api_configs(const Json& stored) {
    Json elements = Json::array();
    if (stored.is_array()) {
        elements = stored;
    } else if (stored.is_object() && !stored.empty()) {
        elements.push_back(stored);
    }
    // Watermarks come back by _id, so every configuration needs its own: a missing,
    // non-text or repeated one (a block copied by hand) gets a fresh id in its place.
    std::set<std::string> ids;
    for (Json& config : elements) {
        // An element that is no object stays where it is, so the others keep their positions.
        if (!config.is_object()) continue;
        // Fills in a missing key alone; a stored false stays false.
        if (!config.contains("verify_ssl")) {
            config["verify_ssl"] = true;
        }
        const auto id = config.find("_id");
        // The first holder of a repeated id keeps it: with the ids a, a, b the second element gets
        // a new one.
        if (id == config.end() || !id->is_string() || ids.contains(id->get<std::string>())) {
            config["_id"] = new_config_id();
        }
        // Looked up again, because the id may just have been replaced.
        ids.insert(config["_id"].get<std::string>());
    }
    return elements;
}

std::vector<Json> read_api_config_sequence(const Json& stored) {
    std::vector<Json> sequence;
    // The list is a temporary copy that lives as long as the loop, so its elements can be moved
    // out.
    for (Json& element : complete_api_configs(stored)) {
        if (element.is_object()) sequence.push_back(std::move(element));
    }
    return sequence;
}

}  // namespace mlv::config
