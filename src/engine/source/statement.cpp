#include "engine/source/statement.h"

#include <stdexcept>
#include <string_view>

#include "config/record_fields.h"
#include "engine/source/statement_outline.h"
#include "engine/text/blanks.h"
#include "engine/text/letter_case.h"
#include "engine/values/text_form.h"
#include "engine/values/value.h"
#include "engine/values/whole_number.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {

namespace {

// `name` between the quote characters, the closing one doubled inside.
std::string enclosed(std::string_view name, char open, char close) {
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close) {
            out += close;
        }
    }
    out += close;
    return out;
}

bool contains_upper(const std::string& statement, std::string_view word) {
    return upper_case(statement).find(word) != std::string::npos;
}

void append(Statement& statement, std::string_view shown, std::string_view run) {
    statement.shown += shown;
    statement.run += run;
}

void append(Statement& statement, std::string_view both) { append(statement, both, both); }

// SQL Server refuses an ORDER BY in a derived table unless TOP or OFFSET goes with
// it; "OFFSET 0 ROWS" keeps every row. The outer statement orders the rows anyway.
bool needs_offset(const std::vector<std::string>& words) {
    bool ordered = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "TOP" || words[i] == "OFFSET") return false;
        ordered = ordered || (words[i] == "ORDER" && i + 1 < words.size() && words[i + 1] == "BY");
    }
    return ordered;
}

// The administrator's statement as a derived table: whatever it holds (a WHERE, an
// ORDER BY, GROUP BY, LIMIT or TOP, a trailing comment), the condition, the order
// and the limit then apply to its rows.
std::string derived_table(const std::string& custom, Dialect dialect) {
    const Outline outline = outline_of(custom, dialect);
    std::string inner = custom.substr(0, outline.end);
    if (dialect == Dialect::sql_server && needs_offset(outline.words)) {
        inner += " OFFSET 0 ROWS";
    }
    return "SELECT * FROM (" + inner + ") AS custom_rows";
}

// Without the trailing blanks, ";" and comments, so that a clause appended to an
// administrator's statement belongs to it.
void cut_to_last_word(Statement& statement, Dialect dialect) {
    statement.shown.erase(outline_of(statement.shown, dialect).end);
    statement.run.erase(outline_of(statement.run, dialect).end);
}

// A stored watermark as text; nullopt for null. Numbers and booleans stored by hand
// read as the database values they stand for.
std::optional<std::string> filter_text(const config::Json& value) {
    switch (value.type()) {
    case config::Json::value_t::null: return std::nullopt;
    case config::Json::value_t::string: return value.get<std::string>();
    case config::Json::value_t::boolean: return text_form(Value{value.get<bool>()});
    case config::Json::value_t::number_integer: return text_form(Value{value.get<std::int64_t>()});
    case config::Json::value_t::number_unsigned: return text_form(Value{value.get<std::uint64_t>()});
    case config::Json::value_t::number_float: return text_form(Value{value.get<double>()});
    default: return value.dump();
    }
}

struct Condition {
    std::string column;
    std::string value;
};

std::vector<Condition> usable_filters(const config::Json& filters, Logger& log) {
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

// The condition as it is logged and as it runs, with its parameters.
struct Clause {
    std::vector<std::string> shown;
    std::vector<std::string> run;
    std::vector<Value> params;
    std::vector<std::string> quoted;

    // `op` compared with one parameter.
    void add(Dialect dialect, const std::string& column, std::string_view op, Value value, const std::string& text) {
        const std::string quoted_column = quote_column(dialect, column);
        const std::string op_text = " " + std::string(op) + " ";
        shown.push_back(quoted_column + op_text + (dialect == Dialect::mysql ? "%s" : "?"));
        run.push_back(quoted_column + op_text + "?");
        params.push_back(std::move(value));
        quoted.push_back("'" + text + "'");
    }
};

// The stored condition of a column: MySQL includes rows equal to the last value,
// SQL Server does not.
std::string_view stored_op(Dialect dialect) { return dialect == Dialect::mysql ? ">=" : ">"; }

// The opposite of the stored condition of the other columns: the rows they keep out.
void add_excluded(Clause& clause, Dialect dialect, const std::vector<Condition>& others) {
    Clause negated;
    for (const Condition& condition : others) {
        negated.add(dialect, condition.column, dialect == Dialect::mysql ? "<" : "<=", Text{condition.value},
                    condition.value);
    }
    std::vector<std::string> shown;
    std::vector<std::string> run;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const std::string is_null = quote_column(dialect, others[i].column) + " IS NULL OR ";
        shown.push_back(is_null + negated.shown[i]);
        run.push_back(is_null + negated.run[i]);
    }
    clause.shown.push_back("(" + joined(shown, " OR ") + ")");
    clause.run.push_back("(" + joined(run, " OR ") + ")");
    clause.params.insert(clause.params.end(), negated.params.begin(), negated.params.end());
    clause.quoted.insert(clause.quoted.end(), negated.quoted.begin(), negated.quoted.end());
}

Clause make_clause(Dialect dialect, const config::Json& api_conf, const std::vector<Condition>& conditions,
                   const CursorBounds& bounds) {
    const std::optional<CursorState> cursor = read_cursor(api_conf);
    Clause clause;
    std::vector<Condition> others;
    for (const Condition& condition : conditions) {
        if (cursor && condition.column == cursor->column) {
            // The cursor includes its watermark on every database: what went before is skipped.
            if (!bounds.after && !bounds.at) {
                clause.add(dialect, condition.column, ">=", bound_value(condition.value, cursor->kind),
                           condition.value);
            }
        } else if (bounds.excluded_only) {
            others.push_back(condition);
        } else {
            clause.add(dialect, condition.column, stored_op(dialect), Text{condition.value}, condition.value);
        }
    }
    if (cursor && bounds.after) {
        clause.add(dialect, cursor->column, ">", *bounds.after, watermark_text(*bounds.after));
    }
    if (cursor && bounds.at) {
        clause.add(dialect, cursor->column, "=", *bounds.at, watermark_text(*bounds.at));
    }
    if (cursor && bounds.through) {
        clause.add(dialect, cursor->column, "<=", *bounds.through, watermark_text(*bounds.through));
    }
    if (!others.empty()) {
        add_excluded(clause, dialect, others);
    }
    return clause;
}

void add_condition(Statement& statement, const Clause& clause, Logger& log) {
    const std::string shown_clause = joined(clause.shown, " AND ");
    const std::string run_clause = joined(clause.run, " AND ");
    statement.params = clause.params;
    append(statement, " WHERE " + shown_clause, " WHERE " + run_clause);
    log.log("Applied Last Run Filter: " + shown_clause + " | params=[" + joined(clause.quoted, ", ") + "]");
}

// Fetching a limited number of rows in no order and then advancing the watermark
// to the last value fetched would skip the rows the database left out; blank
// columns count too, so that a first run starts from the oldest rows.
void add_order(Statement& statement, Dialect dialect, const config::Json& filters) {
    std::vector<std::string> columns;
    for (const auto& [column, value] : filters.items()) {
        columns.push_back(quote_column(dialect, column));
    }
    append(statement, " ORDER BY " + joined(columns, ", "));
}

// A statement built here gets its limit whatever its names hold; an
// administrator's statement used as written keeps a TOP or LIMIT of its own.
void add_limit(Statement& statement, bool as_written, Dialect dialect, long long limit) {
    const std::string count = std::to_string(limit);
    if (dialect == Dialect::sql_server) {
        if (as_written && contains_upper(statement.shown, "TOP ")) {
            return;
        }
        for (std::string* text : {&statement.shown, &statement.run}) {
            const auto at = text->find("SELECT ");
            if (at != std::string::npos) {
                text->replace(at, 7, "SELECT TOP " + count + " ");
                statement.limited = true;
            }
        }
        return;
    }
    if (as_written) {
        if (contains_upper(statement.shown, "LIMIT ")) {
            return;
        }
        cut_to_last_word(statement, dialect);
    }
    append(statement, " LIMIT " + count);
    statement.limited = true;
}

}  // namespace

Dialect dialect_of(const config::Json& db_conf) {
    return config::text_field(db_conf, "db_type") == "SQL Server" ? Dialect::sql_server : Dialect::mysql;
}

std::string quote_column(Dialect dialect, std::string_view name) {
    return dialect == Dialect::sql_server ? enclosed(name, '[', ']') : enclosed(name, '`', '`');
}

std::string quote_table(Dialect dialect, std::string_view name) {
    if (dialect == Dialect::sql_server) {
        const auto dot = name.find('.');
        if (dot != std::string_view::npos && !name.starts_with('[')) {
            return enclosed(name.substr(0, dot), '[', ']') + "." + enclosed(name.substr(dot + 1), '[', ']');
        }
    }
    return quote_column(dialect, name);
}

std::optional<long long> row_limit(const config::ApiConfig& stored, Logger& log) {
    const auto limit = whole_number(stored.limit);
    if (!limit) {
        log.log("Invalid limit value. Using no limit.");
        return std::nullopt;
    }
    if (*limit <= 0) {
        return 10;
    }
    if (*limit >= 9999) {
        return 1000;
    }
    return *limit;
}

bool has_other_filters(const config::Json& api_conf) {
    const std::optional<CursorState> cursor = read_cursor(api_conf);
    if (!cursor) return false;
    SilentLogger silent;
    for (const Condition& condition : usable_filters(api_conf.at("last_run_filters"), silent)) {
        if (condition.column != cursor->column) return true;
    }
    return false;
}

Statement finish_statement(const Source& source, Dialect dialect, const config::Json& api_conf,
                           std::optional<long long> limit, Logger& log, const CursorBounds& bounds) {
    log.log((source.custom_sql ? "Using Custom SQL → " : "Using Table → ") + source.statement);
    const bool filtered = config::truthy_field(api_conf, "last_run_filters");
    const bool as_written = source.custom_sql && !filtered;
    const std::string text = source.custom_sql && filtered ? derived_table(source.statement, dialect)
                                                           : source.statement;
    Statement statement{text, text, {}};
    if (filtered) {
        const config::Json& filters = api_conf.at("last_run_filters");
        if (!filters.is_object()) {
            throw std::runtime_error("last_run_filters is not a mapping of column names to values");
        }
        const Clause clause = make_clause(dialect, api_conf, usable_filters(filters, log), bounds);
        if (!clause.shown.empty()) {
            add_condition(statement, clause, log);
        }
        add_order(statement, dialect, filters);
    }
    if (limit) {
        add_limit(statement, as_written, dialect, *limit);
    }
    return statement;
}

}  // namespace mlv::engine
