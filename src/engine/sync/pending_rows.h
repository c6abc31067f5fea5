#pragma once
// The rows a configuration has waiting: what a run would deliver now. A run and a
// preview both start here.

#include <optional>

#include "config/installation.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/logger.h"
#include "engine/sync/run_trace.h"
#include "engine/values/value.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/delivery_history.h"

namespace mlv::engine {

struct PendingRows {
    Rows fetched;                     // every row the statements returned, in the database's order
    std::optional<Rows> undelivered;  // set when some of them were delivered before
    std::vector<std::string> fingerprints;  // of the waiting rows, in turn
    bool full = false;                      // a full batch with rows waiting: more may follow

    // The rows not delivered before.
    const Rows& waiting() const { return undelivered ? *undelivered : fetched; }
    std::size_t skipped() const { return fetched.size() - waiting().size(); }
};

// Fetches the rows of the configuration (`stored`, its watermark in `api_conf`, whose
// cursor is `cursor`) and leaves out those delivered before: by the
// delivery ledger (`history`, reading from the look-back start when `look_back`),
// or without one by the record's last_run_delivered. Logs as a run does. Errors as
// _fetch_rows.
PendingRows pending_rows(const config::Json& db_conf, const config::ApiConfig& stored, const config::Json& api_conf,
                         const std::optional<CursorState>& cursor, Logger& log,
                         const config::InstallationSettings& settings, Date today, RunTrace& trace,
                         DeliveryHistory* history = nullptr, bool look_back = true);

}  // namespace mlv::engine
