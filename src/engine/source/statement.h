#pragma once
// The statement one fetch runs: the source with the last-run filter condition and
// the row-limit clause, written the way the configured kind of database reads it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/json_file.h"
#include "config/records.h"
#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

enum class Dialect { mysql, sql_server };

// "SQL Server" quotes and limits the SQL Server way; every other db_type the MySQL
// way (an unsupported type fails when connecting).
Dialect dialect_of(const config::Json& db_conf);

// SQL Server: "schema.table" (not already starting with "[") is split at the first
// dot and each part bracketed, any other name bracketed whole. MySQL: the whole
// name in backticks. The closing quote character is doubled inside.
std::string quote_table(Dialect dialect, std::string_view name);

// The whole name quoted, never split at dots.
std::string quote_column(Dialect dialect, std::string_view name);

// The stored limit read as a whole number (absent: 0): 0 or less gives 10, 9999 or
// more gives 1000. nullopt (logged) when it is not a whole number: no limit clause.
std::optional<long long> row_limit(const config::ApiConfig& stored, Logger& log);

// Where the rows of one configuration come from (see choose_source).
struct Source {
    bool custom_sql = false;
    // The custom statement, or SELECT * FROM the quoted table.
    std::string statement;
};

struct Statement {
    // The text as logged: MySQL placeholders written %s, SQL Server ones ?.
    std::string shown;
    // The text executed: every placeholder written ?. Text the administrator wrote
    // is the same in both, so a %s inside one of their string literals stays.
    std::string run;
    // One value per placeholder, in order.
    std::vector<Value> params;
    // Whether the limit clause was added here (a custom statement used as written may
    // carry its own).
    bool limited = false;
};

// Changes to the condition for the further statements of one run.
struct CursorBounds {
    // The cursor condition becomes "cursor > after" instead of the stored one.
    std::optional<Value> after;
    // The cursor condition becomes "cursor = at" (equal in the database's collation).
    std::optional<Value> at;
    // Adds "cursor <= through".
    std::optional<Value> through;
    // Keeps only the rows that the other columns' conditions exclude.
    bool excluded_only = false;

    static CursorBounds past(Value value) { return {std::move(value), std::nullopt, std::nullopt, false}; }
    static CursorBounds equal_to(Value value) { return {std::nullopt, std::move(value), std::nullopt, false}; }
    // The rows up to `value` that the other columns keep out.
    static CursorBounds excluded_through(Value value) { return {std::nullopt, std::nullopt, std::move(value), true}; }
};

// Logs the statement line, adds the condition for last_run_filters (with its log
// lines; the cursor's value bound as its stored kind) and orders by every filter
// column, blank ones too, so that a limited fetch returns the oldest rows first;
// then adds the limit clause. A custom statement with filters becomes a derived
// table ("SELECT * FROM (...) AS custom_rows") that these clauses follow; one
// without is used as written, a limit clause added where it has none.
Statement finish_statement(const Source& source, Dialect dialect, const config::Json& api_conf,
                           std::optional<long long> limit, Logger& log, const CursorBounds& bounds = {});

// Whether a filter column other than the cursor has a value, and so excludes rows.
bool has_other_filters(const config::Json& api_conf);

}  // namespace mlv::engine
