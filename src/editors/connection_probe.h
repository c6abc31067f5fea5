#pragma once
// Test Connection: open a database connection and close it at once.

#include <string>

#include "config/json_file.h"

namespace mlv::editors {

// Seconds allowed for connecting or logging in.
inline constexpr int connection_test_timeout = 8;

// Connects with the record's host, port, user, password (in clear), database and
// TLS settings, character set utf8mb4. Throws std::runtime_error with the client's
// message.
void probe_mysql(const config::Json& record);

// "DRIVER={driver};SERVER={host},{port};DATABASE=...;UID=...;PWD=...;
// TrustServerCertificate=Yes;Encrypt=yes;" with values quoted where needed; "No"
// when the record's sql_server_verify_certificate is set.
std::string odbc_test_connection_string(const config::Json& record);

// Connects through the ODBC driver manager. Throws std::runtime_error with the
// driver manager's or driver's diagnostics.
void probe_odbc(const std::string& connection_string);

}  // namespace mlv::editors
