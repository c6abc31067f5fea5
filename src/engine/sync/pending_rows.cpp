#include "engine/sync/pending_rows.h"

#include <string>

#include "engine/source/fetch_rows.h"
#include "engine/source/statement.h"
#include "engine/sync/column_list.h"
#include "engine/watermark/cursor_state.h"

namespace mlv::engine {

PendingRows pending_rows(const config::Json& db_conf, const config::Json& api_conf, Logger& log,
                         const config::InstallationSettings& settings, Date today, RunTrace& trace) {
    PendingRows pending;
    {
        RunTrace::Frame frame(trace, "_fetch_rows");
        pending.fetched = _fetch_rows(db_conf, api_conf, log, settings, today);
    }
    const Rows& rows = pending.fetched;
    log.log("Fetched " + std::to_string(rows.size()) + " rows from database.");
    log.log("DEBUG: Sample row keys \u2192 " +
            (rows.empty() ? std::string("No rows") : quoted_column_list(rows.front())));
    // MySQL's condition includes the watermark value: what was delivered at it goes once.
    pending.inclusive = dialect_of(db_conf) == Dialect::mysql;
    const auto cursor = read_cursor(api_conf);
    if (!pending.inclusive || !cursor || cursor->delivered.empty()) return pending;
    Rows undelivered = undelivered_rows(rows, *cursor);
    if (undelivered.size() != rows.size()) {
        log.log("Skipped " + std::to_string(rows.size() - undelivered.size()) + " rows already delivered.");
        pending.undelivered = std::move(undelivered);
    }
    return pending;
}

}  // namespace mlv::engine
