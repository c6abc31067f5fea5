#include "engine/watermark/last_run_filters.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/url_mask.h"
#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "engine/watermark/decimal_number.h"
#include "engine/watermark/value_order.h"

namespace mlv::engine {
namespace {

using config::Json;

// A row behaves as a mapping: when a name repeats, its last value counts.
const Value* column_value(const Row& row, const std::string& column) {
    for (auto it = row.rbegin(); it != row.rend(); ++it)
        if (it->first == column) return &it->second;
    return nullptr;
}

std::vector<const Value*> column_values(const Rows& rows, const std::string& column) {
    std::vector<const Value*> values;
    for (const Row& row : rows) {
        const Value* value = column_value(row, column);
        if (value != nullptr && !std::holds_alternative<Null>(*value)) values.push_back(value);
    }
    return values;
}

// The first of the largest values wins.
const Value& largest(const std::vector<const Value*>& values) {
    const Value* best = values.front();
    for (const Value* value : values)
        if (compare_values(*value, *best) > 0) best = value;
    return *best;
}

// Stored watermarks are text; hand-edited numbers count by their text form; null is empty.
std::string stored_text(const Json& stored) {
    if (stored.is_string()) return stored.get<std::string>();
    if (stored.is_null()) return {};
    if (stored.is_boolean()) return stored.get<bool>() ? "True" : "False";
    if (stored.is_number_unsigned()) return std::to_string(stored.get<std::uint64_t>());
    if (stored.is_number_integer()) return std::to_string(stored.get<std::int64_t>());
    if (stored.is_number_float()) return text_form(Value{stored.get<double>()});
    return stored.dump();
}

// Numbers move only up (an empty current counts as minus infinity); any other
// difference moves, also to a smaller value.
bool moves(const std::string& current, const std::string& candidate) {
    if (candidate == current) return false;
    const auto new_number = read_number(candidate);
    if (!new_number) return true;
    if (current.empty()) return true;
    const auto current_number = read_number(current);
    return !current_number || compare_numbers(*new_number, *current_number) > 0;
}

// Returns whether the watermark of `column` moved.
bool advance_column(Json& filters, const std::string& column, const Rows& rows, Logger& logger) {
    const auto values = column_values(rows, column);
    if (values.empty()) {
        logger.log("Column '" + column + "': No valid values found in fetched rows.");
        return false;
    }
    try {
        const std::string candidate(trim_blanks(text_form(largest(values))));
        const std::string current(trim_blanks(stored_text(filters[column])));
        logger.log("Column '" + column + "': Current='" + current + "', New Max='" + candidate + "'");
        if (!moves(current, candidate)) return false;
        filters[column] = candidate;
        logger.log("\u2705 UPDATED: " + column + " \u2192 " + candidate + " (was " + current + ")");
        return true;
    } catch (const std::exception& error) {
        logger.log("Filter update error for column '" + column + "': " + error.what());
        return false;
    }
}

}  // namespace

void _update_last_run_filters(Json& api_config, const Rows& rows, Logger& logger,
                              const FiltersHandBack& update_api_conf) {
    const auto filters = api_config.find("last_run_filters");
    if (filters == api_config.end() || !filters->is_object() || filters->empty()) return;

    logger.log("\U0001F50D Updating Last Run Filters for: " + masked_url(stored_url(api_config)));
    std::vector<std::string> columns;
    for (const auto& entry : filters->items()) columns.push_back(entry.key());
    bool changed = false;
    for (const std::string& column : columns) changed = advance_column(*filters, column, rows, logger) || changed;

    if (!changed || !update_api_conf) return;
    try {
        update_api_conf(api_config);
        logger.log("\u2705 Last Run Filters successfully saved.");
    } catch (const std::exception& error) {
        logger.log(std::string("Warning: Failed to save updated filters: ") + error.what());
    }
}

}  // namespace mlv::engine
