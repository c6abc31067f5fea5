#pragma once
// The row source: opening the configured database and reading the rows of one API
// sync configuration for one run.

#include <functional>
#include <memory>

#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/logger.h"
#include "engine/source/connection.h"
#include "engine/values/value.h"

namespace mlv::engine {

// Unprotects user and password of a copy of `db_conf` and connects: "MySQL"
// through Connector/C, "SQL Server" through ODBC, with the installation's connect
// and query time-outs. Logs a stored port that is not a whole number (MySQL then
// uses 3306). Throws std::runtime_error ("Unsupported DB type", or the client's
// message). The caller owns, and so closes, the connection.
std::unique_ptr<Connection> _connect(const config::Json& db_conf, Logger& log,
                                     const config::InstallationSettings& settings);

// Whether some of the rows were not delivered before.
using UndeliveredCheck = std::function<bool(const Rows& rows)>;

// Chooses the source (month table resolved for `today`) and the row limit from the
// typed configuration `stored`, builds the statement with the last-run filter
// condition of `api_conf` (the record the run moves the watermark in), connects, runs it with the
// filter values bound and returns every row. A full batch made only of delivered
// rows (`undelivered`; by default the record's last_run_delivered) goes on past them.
// Neither record is changed. Errors are std::runtime_error; one raised once the
// connection is open is first logged as "Database Error: {error}". The connection is
// closed on every path.
Rows _fetch_rows(const config::Json& db_conf, const config::ApiConfig& stored, const config::Json& api_conf,
                 Logger& log, const config::InstallationSettings& settings, Date today,
                 const UndeliveredCheck& undelivered = {});

}  // namespace mlv::engine
