#pragma once
// The rows a configuration has waiting: what a run would deliver now. A run and a
// preview both start here.

#include <optional>

#include "config/installation.h"
#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/sync/run_trace.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct PendingRows {
    Rows fetched;                     // every row the statements returned, in the database's order
    std::optional<Rows> undelivered;  // set when some of them were delivered before
    bool inclusive = false;           // the condition includes the watermark value (MySQL)

    // The rows not delivered before.
    const Rows& waiting() const { return undelivered ? *undelivered : fetched; }
};

// Fetches the configuration's rows and leaves out those already delivered at the
// watermark, logging as a run does. Errors as _fetch_rows.
PendingRows pending_rows(const config::Json& db_conf, const config::Json& api_conf, Logger& log,
                         const config::InstallationSettings& settings, Date today, RunTrace& trace);

}  // namespace mlv::engine
