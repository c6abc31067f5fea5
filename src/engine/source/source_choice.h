#pragma once
// Where the rows of one configuration come from: the administrator's own statement,
// the month table of a date (table names and custom SQL carrying the month they
// hold) or a fixed table.

#include <ctime>
#include <optional>
#include <string>

#include "config/records.h"
#include "engine/logger.h"
#include "engine/source/statement.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct ResolvedSource {
    std::string table;
    // Absent for a month-table configuration without custom SQL.
    std::optional<std::string> custom_sql;
};

// For a month-table configuration, fills the month of `today` (or the one before,
// or the stored month text) into table_pattern and custom_sql and logs the
// resolution; otherwise returns the trimmed table_name and custom_sql.
ResolvedSource _resolve_dynamic_table(const config::ApiConfig& stored, Date today, Logger& log);

// The month table a month-table configuration reads for `today`, without a log line;
// empty for any other configuration.
std::string month_table(const config::ApiConfig& stored, Date today);

// The local date of `when`, which month tables are resolved against.
Date local_date(std::time_t when);

// Today's local date by the system clock.
Date local_today();

// The month before the one of `today`, written YYYY-MM.
std::string last_month_text(Date today);

// Resolves a month table, picks custom SQL, month table or fixed table (in that
// order) and logs the choice. Throws std::runtime_error when there is none.
Source choose_source(const config::ApiConfig& stored, Dialect dialect, Date today, Logger& log);

}  // namespace mlv::engine
