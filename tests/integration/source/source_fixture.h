#pragma once
// Shared by the row source integration tests: protected database records for the
// test services, direct set-up statements, and a temporary configuration folder
// for the whole test process (MARLEVO_CONFIG_DIR is read once per process).

#include <ostream>
#include <string>
#include <vector>

#include "config/installation.h"
#include "config/json_file.h"
#include "engine/source/fetch_rows.h"
#include "support/recording_logger.h"

namespace mlv::engine {

// Readable values in test failures.
void PrintTo(const Text& value, std::ostream* out);
void PrintTo(const Decimal& value, std::ostream* out);
void PrintTo(const Bytes& value, std::ostream* out);
void PrintTo(const Date& value, std::ostream* out);
void PrintTo(const TimeOfDay& value, std::ostream* out);
void PrintTo(const DateTime& value, std::ostream* out);
void PrintTo(const Duration& value, std::ostream* out);

}  // namespace mlv::engine

namespace mlv::test {

// "MySQL" record for the test MariaDB, user and password protected.
config::Json mysql_db_conf();

// "SQL Server" record reaching the test MariaDB through its ODBC driver. That driver
// takes SERVER as a host alone, so the record stores port 0 and the driver's client
// library finds the server's port in MYSQL_TCP_PORT, set for this process.
config::Json mariadb_odbc_db_conf();

// Runs statements on the test MariaDB directly (no SQL mode, so zero dates go in).
void mariadb_run(const std::vector<std::string>& statements);

// The number of rows in a table of the test MariaDB.
long long mariadb_count(const std::string& table);

// _fetch_rows for 17 May 2024 with the default time-outs unless given.
engine::Rows fetch(const config::Json& db_conf, const config::Json& api_conf, RecordingLogger& log,
                   const config::InstallationSettings& settings = {});

// The text of `what()` of the error fetch throws, or "" when it throws none.
std::string fetch_error(const config::Json& db_conf, const config::Json& api_conf, RecordingLogger& log,
                        const config::InstallationSettings& settings = {});

// The values of one column, in row order.
std::vector<engine::Value> column(const engine::Rows& rows, const std::string& name);

}  // namespace mlv::test
