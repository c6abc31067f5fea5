/*
 * Reads the watermark and the ledger of delivered rows out of a configuration, builds the ledger's
 * record, and compares fetched rows with earlier ones by fingerprint. Comparisons count: a match
 * uses up one, on a copy, so the cursor passed in stays as it was and two identical rows need two
 * counts.
 */
#include "engine/watermark/cursor_state.h"

#include <set>
#include <variant>

#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "engine/watermark/row_fingerprint.h"

namespace mlv::engine {
namespace {

using config::Json;

// Stored watermarks are text; hand-edited numbers count by their text form; null is empty.
std::string stored_text(const Json& stored) {
    if (stored.is_string()) return std::string(trim_blanks(stored.get<std::string>()));
    if (stored.is_null()) return {};
    if (stored.is_boolean()) return stored.get<bool>() ? "True" : "False";
    // Asked before the signed case, because the JSON library also calls an unsigned number an
    // integer, and one above 2^63 would be misread as signed.
    if (stored.is_number_unsigned()) return std::to_string(stored.get<std::uint64_t>());
    if (stored.is_number_integer()) return std::to_string(stored.get<std::int64_t>());
    if (stored.is_number_float()) return text_form(Value{stored.get<double>()});
    return stored.dump();
}

// The cursor column's part of a row's fingerprint: identical rows share it.
std::string cursor_part(const Row& row, const std::string& column) {
    const Value* value = column_value(row, column);
    if (value == nullptr) return {};
    const auto* bytes = std::get_if<Bytes>(value);
    // The type index keeps a text "5" ("1:5") apart from the number 5 ("2:5"). Bytes go in raw, as
    // text_form drops undecodable ones and could make different values look equal.
    return std::to_string(value->index()) + ':' + (bytes != nullptr ? bytes->data : text_form(*value));
}

// Takes one count of `row`'s fingerprint; false when none is left, so identical rows
// count once each.
bool take_one(std::map<std::string, long long>& counts, const Row& row) {
    const auto found = counts.find(row_fingerprint(row));
    if (found == counts.end() || found->second <= 0) return false;
    --found->second;
    return true;
}

std::map<std::string, long long> fingerprint_counts(const Rows& rows) {
    std::map<std::string, long long> counts;
    for (const Row& row : rows) ++counts[row_fingerprint(row)];
    return counts;
}

std::string text_at(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::optional<CursorState> read_cursor(const Json& api_conf) {
    const auto filters = api_conf.find("last_run_filters");
    if (filters == api_conf.end() || !filters->is_object() || filters->empty()) return std::nullopt;
    // Only the first filter counts as the cursor; the kind and the delivered rows start empty.
    CursorState cursor{filters->begin().key(), stored_text(filters->begin().value()), {}, {}};
    const auto delivered = api_conf.find("last_run_delivered");
    // The ledger belongs to one column and one value. If the watermark no longer matches them, its
    // rows say nothing about the new position, and the cursor is returned without kind or rows.
    if (delivered == api_conf.end() || !delivered->is_object() || text_at(*delivered, "column") != cursor.column ||
        text_at(*delivered, "value") != cursor.value)
        return cursor;
    cursor.kind = text_at(*delivered, "kind");
    const auto rows = delivered->find("rows");
    if (rows != delivered->end() && rows->is_object()) {
        for (const auto& [fingerprint, count] : rows->items())
            if (count.is_number_integer() && count.get<long long>() > 0) cursor.delivered[fingerprint] = count;
    }
    return cursor;
}

Json delivered_record(const CursorState& cursor) {
    Json record{{"column", cursor.column}, {"value", cursor.value}, {"kind", cursor.kind}};
    if (!cursor.delivered.empty()) record["rows"] = cursor.delivered;
    return record;
}

// The result points into `rows` and lasts only as long as they do. Null cursors at the end are
// passed over, and nullptr means that no row had a value.
const Value* last_cursor_value(const Rows& rows, const std::string& column) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const Value* value = column_value(*row, column);
        if (value != nullptr && !std::holds_alternative<Null>(*value)) return value;
    }
    return nullptr;
}

Rows rows_without(Rows rows, const Rows& removed, const std::string& column) {
    if (removed.empty()) return rows;
    std::set<std::string> parts;
    for (const Row& row : removed) parts.insert(cursor_part(row, column));
    auto fingerprints = fingerprint_counts(removed);
    Rows kept;
    kept.reserve(rows.size());
    for (Row& row : rows) {
        // The cursor part is compared first, so only rows that share a cursor value with a removed
        // one are fingerprinted. With A removed from A, A, B, the first A goes and A, B remain in
        // order.
        if (parts.contains(cursor_part(row, column)) && take_one(fingerprints, row)) continue;
        kept.push_back(std::move(row));
    }
    return kept;
}

Rows undelivered_rows(const Rows& rows, const CursorState& cursor) {
    if (cursor.delivered.empty()) return rows;
    auto fingerprints = cursor.delivered;
    Rows kept;
    for (const Row& row : rows) {
        if (!take_one(fingerprints, row)) kept.push_back(row);
    }
    return kept;
}

bool has_undelivered(const Rows& rows, const CursorState& cursor) {
    auto fingerprints = cursor.delivered;
    for (const Row& row : rows) {
        // Stops at the first row without a count left: one recorded count and two identical rows
        // give true, no rows give false.
        if (!take_one(fingerprints, row)) return true;
    }
    return false;
}

}  // namespace mlv::engine
