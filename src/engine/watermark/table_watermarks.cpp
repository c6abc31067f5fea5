/*
 * Swaps watermarks in and out of a configuration when its source table changes. The current
 * table's state sits at the top level and the others' under table_filters; a switch stores the old
 * state first, then loads the new one. An older table can also be read through a separate copy,
 * whose state is put back afterwards without touching the current table's.
 */
#include "engine/watermark/table_watermarks.h"

#include <array>

namespace mlv::engine {
namespace {

using config::Json;

constexpr std::array<const char*, 2> state_keys{"last_run_filters", "last_run_delivered"};

// A key that `state` lacks is erased; otherwise the previous table's last_run_delivered would stay
// beside the new table's filters.
void put_state(Json& api_conf, const Json& state) {
    for (const char* key : state_keys) {
        const auto found = state.find(key);
        if (found != state.end()) api_conf[key] = *found;
        else api_conf.erase(key);
    }
}

// The same columns, every value blank: a new table starts from its first row.
Json blank_state(const Json& api_conf) {
    Json filters = Json::object();
    const auto stored = api_conf.find("last_run_filters");
    if (stored != api_conf.end() && stored->is_object())
        for (const auto& [column, value] : stored->items()) filters[column] = "";
    // With no last_run_delivered in it, `put_state` also clears the record of the previous table.
    return Json{{"last_run_filters", filters}};
}

// The result points into `api_conf` and holds just until that is changed.
const Json* stored_state(const Json& api_conf, const std::string& table) {
    const auto tables = api_conf.find("table_filters");
    if (tables == api_conf.end() || !tables->is_object()) return nullptr;
    const auto state = tables->find(table);
    return state != tables->end() && state->is_object() ? &*state : nullptr;
}

}  // namespace

Json watermark_state(const Json& api_conf) {
    Json state = Json::object();
    for (const char* key : state_keys) {
        const auto found = api_conf.find(key);
        if (found != api_conf.end()) state[key] = *found;
    }
    return state;
}

void select_table_watermarks(Json& api_conf, const std::string& table, Logger& log) {
    const auto held = api_conf.find("last_run_table");
    // With no table named yet, the existing watermarks are taken as belonging to `table` and
    // nothing moves.
    if (held == api_conf.end() || !held->is_string() || held->get<std::string>() == table) {
        api_conf["last_run_table"] = table;
        return;
    }
    const std::string previous = held->get<std::string>();
    if (!api_conf.contains("table_filters") || !api_conf["table_filters"].is_object())
        api_conf["table_filters"] = Json::object();
    Json& tables = api_conf["table_filters"];
    // Has to happen before `put_state` overwrites the top-level keys, or the previous table's
    // position would be lost.
    tables[previous] = watermark_state(api_conf);
    const Json* own = stored_state(api_conf, table);
    // A copy, because `own` points into the very object that `put_state` changes.
    const Json next = own != nullptr ? *own : blank_state(api_conf);
    put_state(api_conf, next);
    // The state now lives at the top level; an entry left here would go stale as runs advance.
    api_conf["table_filters"].erase(table);
    api_conf["last_run_table"] = table;
    log.log("Month table '" + table + "' now current (" + (own != nullptr ? "its own stored" : "blank") +
            " watermarks); those of '" + previous + "' are kept.");
}

std::optional<Json> stored_table_config(const Json& api_conf, const std::string& table) {
    const Json* state = stored_state(api_conf, table);
    if (state == nullptr) return std::nullopt;
    Json copy = api_conf;
    // The copy describes one table alone, so the other tables' states do not travel with it.
    copy.erase("table_filters");
    put_state(copy, *state);
    copy["last_run_table"] = table;
    return copy;
}

// Replaces the entry of `table` alone; the current table's watermarks and last_run_table stay as
// they are.
void keep_table_watermarks(Json& api_conf, const std::string& table, const Json& drained) {
    api_conf["table_filters"][table] = watermark_state(drained);
}

}  // namespace mlv::engine
