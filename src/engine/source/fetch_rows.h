#pragma once
// The row source: the rows of one API sync configuration for one run.

#include "config/installation.h"
#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

// Chooses the source (month table resolved for `today`), builds the statement with
// the last-run filter condition and the row limit, connects, runs it with the
// filter values bound and returns every row. Neither record is changed. Errors
// are std::runtime_error; one raised once the connection is open is first logged
// as "Database Error: {error}". The connection is closed on every path.
Rows _fetch_rows(const config::Json& db_conf, const config::Json& api_conf, Logger& log,
                 const config::InstallationSettings& settings, Date today);

}  // namespace mlv::engine
