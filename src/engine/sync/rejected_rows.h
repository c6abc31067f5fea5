#pragma once
// Rows an HR service refused: set aside in the delivery ledger as a run meets them, and
// listed, sent again or discarded at an administrator's request. Only a configuration
// with an _id keeps them; without one a refusal fails the delivery, so nothing is lost.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/delivery_ledger.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/row_refusals.h"
#include "engine/logger.h"
#include "engine/values/value.h"
#include "engine/watermark/cursor_state.h"

namespace mlv::engine {

// How many refused rows are named in full with their key columns.
inline constexpr std::size_t rejected_key_columns = 3;

class RejectedRows {
public:
    // Nothing when the configuration has no _id. `stored` is the typed reading of
    // `api_conf`, `cursor` its cursor now.
    static std::unique_ptr<RejectedRows> open(const config::Json& api_conf, const config::ApiConfig& stored,
                                              const std::optional<CursorState>& cursor, std::string source);

    // Keeps the row and logs "Row {cursor}={value} rejected by {url} ({status}): {answer's first line}".
    // Throws std::runtime_error when the ledger cannot keep it.
    void set_aside(const Row& row, const std::string& fingerprint, const RowRefusal& refusal, Logger& log,
                   std::time_t now);

private:
    RejectedRows(std::string config_id, std::string source, std::string cursor_column, std::string url);

    std::string config_id_;
    std::string source_;
    std::string cursor_column_;
    std::string url_;  // masked
    std::unique_ptr<config::DeliveryLedger> ledger_;  // opened with the first refusal
};

// The configuration's rows set aside, in the order they were refused; none when the
// ledger does not exist. Throws std::runtime_error for a configuration without an _id.
std::vector<config::RejectedRow> list_rejected(const config::Json& api_conf);

// How many rows the configuration has set aside; nothing when it has no _id or the ledger cannot be read.
std::optional<long long> rejected_count(const config::Json& api_conf);

struct RetryOutcome {
    std::size_t delivered = 0;  // accepted and removed
    std::size_t rejected = 0;   // refused again, kept
};

// Sends the rows set aside again in their order with the configuration as it is now;
// removes those the service accepts (recorded as delivered) and keeps the others with
// the new answer. Stops at a failure (thrown, as a run's delivery fails), the rows
// accepted before it removed.
RetryOutcome retry_rejected(const config::Json& api_conf, Logger& log, const DeliveryLimits& limits,
                            std::time_t now);

// Removes the named rows of the configuration; returns how many went.
long long discard_rejected(const config::Json& api_conf, const std::vector<long long>& ids);

// One line per row: id, when (local time), status, the answer's first line, cursor value and key columns.
std::string rejected_list_text(const std::vector<config::RejectedRow>& rows);

}  // namespace mlv::engine
