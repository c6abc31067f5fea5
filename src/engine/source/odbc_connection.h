#pragma once
// Databases reached through the ODBC driver manager (SQL Server in production), and
// the connection string a SQL Server record gives.

#include <memory>
#include <string>
#include <string_view>

#include "config/records.h"
#include "engine/source/connection.h"

namespace mlv::engine {

// From the engine's reading of a SQL Server record whose user and password are
// already plain text. SERVER is "{host},{port}" (port absent: 1433; 0, empty or null:
// the host alone; not a whole number: 1433). The driver is written as stored; the
// other values go through odbc_value. Encrypted; the server's certificate is
// trusted unverified unless sql_server_verify_certificate is set.
std::string odbc_connection_string(const config::DatabaseConfig& db);

// A value as written after "KEY=": in braces, with "}" doubled, when it holds ";",
// "{" or "}" or begins or ends with a blank; otherwise as it is.
std::string odbc_value(std::string_view value);

// Connects with the connection string as given, without prompting. Throws
// std::runtime_error with the driver's diagnostics.
std::unique_ptr<Connection> open_odbc(const std::string& connection_string, const Timeouts& timeouts);

}  // namespace mlv::engine
