/*
 * Advances the stored watermark from delivered rows and hands the configuration back when
 * something changed. The last row with a cursor value supplies the candidate, a comparison decides
 * whether it replaces the stored value, and the record of kind and fingerprints is rebuilt to go
 * with it. Standard exceptions from either the update or the save end in the log, so after a
 * failed save the advanced values remain in the configuration in memory.
 */
#include "engine/watermark/last_run_filters.h"

#include <exception>
#include <string>
#include <variant>

#include "config/admin_notice.h"
#include "config/record_fields.h"
#include "engine/http/url_mask.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/decimal_number.h"
#include "engine/watermark/row_fingerprint.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {
namespace {

using config::Json;

// Numbers move only up (an empty current counts as minus infinity); any other
// difference moves.
bool moves(const std::string& current, const std::string& candidate) {
    if (candidate == current) return false;
    const auto new_number = read_number(candidate);
    // A candidate that is no number, such as a date, replaces the watermark on any difference,
    // even when it sorts earlier.
    if (!new_number) return true;
    if (current.empty()) return true;
    const auto current_number = read_number(current);
    // Numbers compare by value: "9" to "10" moves, but "10" to "10.0" does not, though the texts
    // differ. A number also replaces a stored text that is none.
    return !current_number || compare_numbers(*new_number, *current_number) > 0;
}

// The rows that may equal `last` in the database: those with the same value, and
// every text row, since a collation may call different texts equal. A stored
// fingerprint carries its cursor value, so one of a row below the watermark never
// matches a later fetch.
std::map<std::string, long long> rows_at(const Rows& rows, const std::string& column, const Value& last) {
    // Identical rows share a fingerprint and raise its count, so two deliveries are remembered as
    // two.
    std::map<std::string, long long> fingerprints;
    for (const Row& row : rows) {
        const Value* value = column_value(row, column);
        if (value != nullptr && (*value == last || std::holds_alternative<Text>(*value)))
            ++fingerprints[row_fingerprint(row)];
    }
    return fingerprints;
}

// Returns whether the record changed.
bool advance_cursor(Json& api_config, CursorState cursor, const Rows& rows, Logger& logger, bool remember_delivered) {
    const Value* last = last_cursor_value(rows, cursor.column);
    // Without a single cursor value, both the watermark and its record stay as they were.
    if (last == nullptr) {
        logger.log("Column '" + cursor.column + "': No valid values found in fetched rows.");
        return false;
    }
    const std::string candidate = watermark_text(*last);
    logger.log("Column '" + cursor.column + "': Current='" + cursor.value + "', New Max='" + candidate + "'");
    bool changed = false;
    if (moves(cursor.value, candidate)) {
        logger.log("\u2705 UPDATED: " + cursor.column + " \u2192 " + candidate + " (was " + cursor.value + ")");
        api_config["last_run_filters"][cursor.column] = candidate;
        // The record below is built from `cursor`. If its value did not follow, the record would
        // name the old watermark and `read_cursor` would ignore it.
        cursor.value = candidate;
        changed = true;
    }
    // Runs even when the watermark stays put, since further rows at the same value may have been
    // delivered.
    cursor.kind = watermark_kind(*last);
    cursor.delivered = remember_delivered ? rows_at(rows, cursor.column, *last) : decltype(cursor.delivered){};
    // Text bound as text with nothing remembered needs no record.
    const bool needed = !cursor.kind.empty() || !cursor.delivered.empty();
    const auto stored = api_config.find("last_run_delivered");
    if (!needed) {
        if (stored == api_config.end()) return changed;
        // Dropping a record that is no longer needed counts as a change, so that the removal is
        // saved too.
        api_config.erase(stored);
        return true;
    }
    const Json record = delivered_record(cursor);
    // An equal record leaves `changed` alone, so a run that brings nothing new causes no save.
    if (stored == api_config.end() || *stored != record) {
        api_config["last_run_delivered"] = record;
        changed = true;
    }
    return changed;
}

}  // namespace

void save_last_run_filters(const Json& api_config, const FiltersHandBack& save, Logger& logger) {
    try {
        save(api_config);
        logger.log("\u2705 Last Run Filters successfully saved.");
    } catch (const std::exception& error) {
        const std::string message = std::string("Warning: Failed to save updated filters: ") + error.what();
        logger.log(message);
        // The address is masked before it goes into the notice, as it is in the log.
        config::admin_notice(config::AdminNotice::failed_save, masked_url(config::text_field(api_config, "url")),
                             message);
    }
}

void _update_last_run_filters(Json& api_config, const std::optional<CursorState>& cursor, const std::string& url,
                              const Rows& rows, Logger& logger, const FiltersHandBack& update_api_conf,
                              bool remember_delivered) {
    if (!cursor) return;

    logger.log("\U0001F50D Updating Last Run Filters for: " + masked_url(url));
    bool changed = false;
    // An exception leaves `changed` false, so a half-made update is not handed back from here.
    try {
        changed = advance_cursor(api_config, *cursor, rows, logger, remember_delivered);
    } catch (const std::exception& error) {
        logger.log("Filter update error for column '" + cursor->column + "': " + error.what());
    }
    for (const auto& [column, value] : api_config["last_run_filters"].items()) {
        if (column != cursor->column)
            logger.log("Column '" + column + "': filters only; the watermark is '" + cursor->column + "'.");
    }

    // One hand-back carries the new value together with its record, which have to agree.
    if (changed && update_api_conf) save_last_run_filters(api_config, update_api_conf, logger);
}

}  // namespace mlv::engine
