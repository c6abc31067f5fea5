/*
 * Parses the field mapping into rules once, then applies them to each row to build its payload. A
 * rule yields a fixed text, the value of a column, or null. The two listing functions read the
 * same rules, so they agree with what the payloads hold.
 */
#include "engine/delivery/payloads.h"

#include <ctime>
#include <optional>
#include <string_view>
#include <variant>

#include "config/record_fields.h"
#include "config/wall_clock.h"
#include "engine/text/blanks.h"
#include "engine/values/text_form.h"
#include "engine/values/value.h"

namespace mlv::engine {
namespace {

using config::Json;

// One field_mapping entry, decided once: a literal text, a column name, or null.
struct FieldRule {
    std::string field;
    std::optional<std::string> literal;
    std::string column;
};

std::string expression_text(const Json& expression) {
    return expression.is_null() ? std::string() : config::value_text(expression);
}

// Blanks around the expression are dropped, and a matching pair of quotes makes a literal: 'HR' in
// quotes gives the text HR, while a bare HR names a column. An empty or null expression leaves the
// column empty, which field_value turns into null.
FieldRule field_rule(const std::string& field, const Json& expression) {
    const std::string text(trim_blanks(expression_text(expression)));
    FieldRule rule{field, std::nullopt, {}};
    const bool quoted = !text.empty() && (text.front() == '\'' || text.front() == '"') && text.back() == text.front();
    // A lone quote character is both first and last, so it counts as quoted; the size test makes
    // it an empty literal and keeps size() - 2 from wrapping around.
    if (quoted) rule.literal = text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
    else rule.column = text;
    return rule;
}

// Date-like values and bytes travel as text; everything else unchanged.
Value payload_value(const Value& value) {
    if (std::holds_alternative<DateTime>(value) || std::holds_alternative<Date>(value) ||
        std::holds_alternative<Duration>(value) || std::holds_alternative<Bytes>(value))
        return Text{text_form(value)};
    return value;
}

Value field_value(const FieldRule& rule, const Row& row) {
    if (rule.literal) return Text{*rule.literal};
    if (rule.column.empty()) return Null{};
    const Value* value = column_value(row, rule.column);
    // A column the row lacks is sent as null, so the payloads all have one entry per rule.
    return value == nullptr ? Value{Null{}} : payload_value(*value);
}

std::vector<FieldRule> field_rules(const Json& field_mapping) {
    std::vector<FieldRule> rules;
    for (const auto& [field, expression] : field_mapping.items()) rules.push_back(field_rule(field, expression));
    return rules;
}

}  // namespace

std::vector<Payload> _build_payloads(const Rows& rows, const Json& field_mapping, Logger& logger,
                                     const config::WallClock& clock) {
    const std::vector<FieldRule> rules = field_rules(field_mapping);

    std::vector<Payload> payloads;
    payloads.reserve(rows.size());
    for (const Row& row : rows) {
        Payload& payload = payloads.emplace_back();
        payload.reserve(rules.size());
        for (const FieldRule& rule : rules) payload.emplace_back(rule.field, field_value(rule, row));
    }
    logger.log("[" + config::local_time_text(clock(), "%Y-%m-%d %H:%M:%S") + "] Built " +
               std::to_string(payloads.size()) + " payloads with datetime conversion.");
    return payloads;
}

std::vector<std::string> literal_fields(const Json& field_mapping) {
    std::vector<std::string> fields;
    for (const FieldRule& rule : field_rules(field_mapping))
        if (rule.literal) fields.push_back(rule.field);
    return fields;
}

// A column that two fields read is listed twice.
std::vector<std::string> mapped_columns(const Json& field_mapping) {
    std::vector<std::string> columns;
    for (const FieldRule& rule : field_rules(field_mapping))
        if (!rule.literal && !rule.column.empty()) columns.push_back(rule.column);
    return columns;
}

}  // namespace mlv::engine
