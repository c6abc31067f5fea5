#pragma once
// Opening the configured database.

#include <memory>

#include "config/installation.h"
#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/source/connection.h"

namespace mlv::engine {

// Unprotects user and password of a copy of `db_conf` and connects: "MySQL"
// through Connector/C, "SQL Server" through ODBC, with the installation's connect
// and query time-outs. Logs a stored port that is not a whole number (MySQL then
// uses 3306). Throws std::runtime_error ("Unsupported DB type", or the client's
// message). The caller owns, and so closes, the connection.
std::unique_ptr<Connection> _connect(const config::Json& db_conf, Logger& log,
                                     const config::InstallationSettings& settings);

}  // namespace mlv::engine
