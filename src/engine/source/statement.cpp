#include "engine/source/statement.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "engine/source/identifier_quoting.h"
#include "engine/source/record_fields.h"
#include "engine/values/text_form.h"
#include "engine/values/value.h"

namespace mlv::engine {

namespace {

std::string upper_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool contains_upper(const std::string& statement, std::string_view word) {
    return upper_case(statement).find(word) != std::string::npos;
}

void strip_end(std::string& text) {
    const auto last = text.find_last_not_of(" \t\n\r\f\v;");
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void append(Statement& statement, std::string_view shown, std::string_view run) {
    statement.shown += shown;
    statement.run += run;
}

void append(Statement& statement, std::string_view both) {
    append(statement, both, both);
}

void strip_end(Statement& statement) {
    strip_end(statement.shown);
    strip_end(statement.run);
}

// A stored watermark as text; nullopt for null. Numbers and booleans stored by hand
// read as the database values they stand for.
std::optional<std::string> filter_text(const config::Json& value) {
    switch (value.type()) {
    case config::Json::value_t::null:
        return std::nullopt;
    case config::Json::value_t::string:
        return value.get<std::string>();
    case config::Json::value_t::boolean:
        return text_form(Value{value.get<bool>()});
    case config::Json::value_t::number_integer:
        return text_form(Value{value.get<std::int64_t>()});
    case config::Json::value_t::number_unsigned:
        return text_form(Value{value.get<std::uint64_t>()});
    case config::Json::value_t::number_float:
        return text_form(Value{value.get<double>()});
    default:
        return value.dump();
    }
}

struct Condition {
    std::string column;
    std::string value;
};

std::vector<Condition> usable_filters(const config::Json& filters, Logger& log) {
    if (!filters.is_object()) {
        throw std::runtime_error("last_run_filters is not a mapping of column names to values");
    }
    std::vector<Condition> conditions;
    for (const auto& [column, value] : filters.items()) {
        const auto text = filter_text(value);
        const std::string value_text = text ? trimmed(*text) : std::string();
        if (value_text.empty()) {
            log.log("Warning: Empty filter value for column '" + column + "'. Skipping.");
            continue;
        }
        conditions.push_back({column, value_text});
    }
    if (conditions.empty()) {
        log.log("No valid filters found.");
    }
    return conditions;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : std::string(separator)) + parts[i];
    }
    return out;
}

void add_condition(Statement& statement, const Source& source, Dialect dialect,
                   const std::vector<Condition>& conditions, Logger& log) {
    std::vector<std::string> shown_parts;
    std::vector<std::string> run_parts;
    std::vector<std::string> quoted_values;
    for (const Condition& condition : conditions) {
        const std::string column = quote_column(dialect, condition.column);
        shown_parts.push_back(dialect == Dialect::mysql ? column + " >= %s" : column + " > ?");
        run_parts.push_back(dialect == Dialect::mysql ? column + " >= ?" : column + " > ?");
        statement.params.push_back(condition.value);
        quoted_values.push_back("'" + condition.value + "'");
    }
    const std::string shown_clause = joined(shown_parts, " AND ");
    const std::string run_clause = joined(run_parts, " AND ");

    // A condition after a closing ";" would not belong to the statement. Only an
    // administrator's statement can carry a WHERE of its own: a table whose name
    // merely contains the word must still get one.
    strip_end(statement);
    if (source.custom_sql && contains_upper(statement.shown, "WHERE")) {
        append(statement, " AND " + shown_clause, " AND " + run_clause);
    } else {
        append(statement, " WHERE " + shown_clause, " WHERE " + run_clause);
    }
    log.log("Applied Last Run Filter: " + shown_clause + " | params=[" + joined(quoted_values, ", ") + "]");
}

// Fetching a limited number of rows in no order and then advancing the watermark
// to the largest value fetched would skip the rows the database left out.
void add_order(Statement& statement, Dialect dialect, const std::vector<Condition>& conditions) {
    std::vector<std::string> columns;
    for (const Condition& condition : conditions) {
        columns.push_back(quote_column(dialect, condition.column));
    }
    append(statement, " ORDER BY " + joined(columns, ", "));
}

// A statement built from a table gets its limit whatever the table is called.
void add_limit(Statement& statement, const Source& source, Dialect dialect, long long limit) {
    const std::string count = std::to_string(limit);
    if (dialect == Dialect::sql_server) {
        if (source.custom_sql && contains_upper(statement.shown, "TOP ")) {
            return;
        }
        for (std::string* text : {&statement.shown, &statement.run}) {
            const auto at = text->find("SELECT ");
            if (at != std::string::npos) {
                text->replace(at, 7, "SELECT TOP " + count + " ");
            }
        }
        return;
    }
    if (source.custom_sql && contains_upper(statement.shown, "LIMIT ")) {
        return;
    }
    strip_end(statement);
    append(statement, " LIMIT " + count);
}

}  // namespace

Statement finish_statement(const Source& source, Dialect dialect, const config::Json& api_conf,
                           std::optional<long long> limit, Logger& log) {
    log.log((source.custom_sql ? "Using Custom SQL → " : "Using Table → ") + source.statement);
    Statement statement{source.statement, source.statement, {}};
    if (truthy_field(api_conf, "last_run_filters")) {
        const std::vector<Condition> conditions = usable_filters(api_conf.at("last_run_filters"), log);
        if (!conditions.empty()) {
            add_condition(statement, source, dialect, conditions, log);
            if (!source.custom_sql) {
                add_order(statement, dialect, conditions);
            }
        }
    }
    if (limit) {
        add_limit(statement, source, dialect, *limit);
    }
    return statement;
}

}  // namespace mlv::engine
