/*
 * Fetches a configuration's rows, separates those already delivered and fingerprints the rest.
 * With a delivery ledger, the ledger shapes the query and picks the rows; without one, the
 * cursor's list of delivered rows does. Both ways leave the waiting rows and their fingerprints in
 * the same order.
 */
#include "engine/sync/pending_rows.h"

#include <ctime>
#include <string>

#include "engine/source/fetch_rows.h"
#include "engine/source/statement.h"
#include "engine/sync/column_list.h"
#include "engine/watermark/row_fingerprint.h"

namespace mlv::engine {

PendingRows pending_rows(const config::Json& db_conf, const config::ApiConfig& stored, const config::Json& api_conf,
                         const std::optional<CursorState>& cursor, Logger& log,
                         const config::InstallationSettings& settings, Date today, RunTrace& trace,
                         DeliveryHistory* history, bool look_back) {
    PendingRows pending;
    {
        // The block ends the frame with the fetch, so later errors are not traced to it.
        RunTrace::Frame frame(trace, "_fetch_rows");
        if (history != nullptr) {
            pending.fetched = _fetch_rows(db_conf, stored, history->reading_config(api_conf, look_back), log, settings,
                                          today,
                                          [history](const Rows& rows) { return history->has_undelivered(rows); });
        } else {
            pending.fetched = _fetch_rows(db_conf, stored, api_conf, log, settings, today);
        }
    }
    const Rows& rows = pending.fetched;
    log.log("Fetched " + std::to_string(rows.size()) + " rows from database.");
    log.log("DEBUG: Sample row keys \u2192 " +
            (rows.empty() ? std::string("No rows") : quoted_column_list(rows.front())));
    if (history != nullptr) {
        // The ledger is given the fetched rows before it is asked which are undelivered.
        history->begin(rows, std::time(nullptr), log);
        DeliveryHistory::Undelivered undelivered = history->undelivered(rows);
        pending.undelivered = std::move(undelivered.rows);
        pending.fingerprints = std::move(undelivered.fingerprints);
    } else {
        // Left unset, undelivered makes waiting() return every fetched row; the fingerprints below
        // depend on this being settled.
        if (cursor && !cursor->delivered.empty()) pending.undelivered = undelivered_rows(rows, *cursor);
        pending.fingerprints.reserve(pending.waiting().size());
        for (const Row& row : pending.waiting()) pending.fingerprints.push_back(row_fingerprint(row));
    }
    if (pending.skipped() > 0) log.log("Skipped " + std::to_string(pending.skipped()) + " rows already delivered.");
    SilentLogger silent;
    const auto limit = row_limit(stored, silent);
    // With a limit of 100, 100 rows fetched and 40 waiting is full; 100 fetched and none waiting
    // is not.
    pending.full = limit && static_cast<long long>(rows.size()) >= *limit && !pending.waiting().empty();
    return pending;
}

}  // namespace mlv::engine
