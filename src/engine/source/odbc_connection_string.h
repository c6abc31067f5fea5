#pragma once
// The SQL Server connection string.

#include <string>
#include <string_view>

#include "config/records.h"

namespace mlv::engine {

// From the engine's reading of a SQL Server record whose user and password are
// already plain text. SERVER is "{host},{port}" (port absent: 1433; 0, empty or null:
// the host alone; not a whole number: 1433). The driver is written as stored; the
// other values go through odbc_value.
std::string odbc_connection_string(const config::DatabaseConfig& db);

// A value as written after "KEY=": in braces, with "}" doubled, when it holds ";",
// "{" or "}" or begins or ends with a blank; otherwise as it is.
std::string odbc_value(std::string_view value);

}  // namespace mlv::engine
