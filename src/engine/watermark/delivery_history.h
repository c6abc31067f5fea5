#pragma once
// One configuration's source table as the delivery ledger knows it, for one run: which
// fetched rows went before (skipped), which rows went now (recorded as each request is
// accepted), and how far behind the watermark the run reads again (`lookback`, never
// further back than the ledger's history of the source reaches).

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/delivery_ledger.h"
#include "config/json_file.h"
#include "config/records.h"
#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

class DeliveryHistory {
public:
    enum class Use {
        // A run: the history is begun when missing (taking over last_run_delivered) and
        // pruned behind the look-back window.
        deliver,
        // A preview: the ledger is only read; a history not begun yet is reckoned in memory.
        look,
    };

    // Nothing when the configuration has no _id or no cursor (it keeps no history).
    // Throws std::runtime_error when the ledger cannot be opened.
    static std::unique_ptr<DeliveryHistory> open(const config::Json& api_conf, const std::string& source, Use use,
                                                 Logger& log, std::time_t now);

    // Begins the source's history in the ledger when it had none, with what the record
    // remembered at the watermark, or else the `fetched` rows at the watermark: they
    // were delivered before the ledger knew the source (a new or lost ledger).
    void begin(const Rows& fetched, std::time_t now, Logger& log);

    // The configuration as a run reads it: with `look_back`, its watermark moved back by
    // the look-back window, never before where the history begins.
    config::Json reading_config(const config::Json& api_conf, bool look_back) const;

    // Where a run reads from with its look back: the watermark when it has none.
    const std::string& read_from() const { return read_from_; }

    struct Undelivered {
        Rows rows;
        std::vector<std::string> fingerprints;  // of `rows`, in turn
    };
    // `rows` without those delivered before; identical rows count once each.
    Undelivered undelivered(const Rows& rows);
    bool has_undelivered(const Rows& rows);

    // Records rows the service accepted, with their fingerprints.
    void record(const Rows& rows, const std::vector<std::string>& fingerprints, std::time_t now);

private:
    DeliveryHistory(std::unique_ptr<config::DeliveryLedger> ledger, std::string id, std::string source);

    std::unique_ptr<config::DeliveryLedger> ledger_;
    std::string id_;
    std::string source_;
    std::string column_;
    std::string kind_;
    std::string watermark_;
    std::string read_from_;  // the look-back start; the watermark when there is none
    Use use_ = Use::deliver;
    bool begun_ = true;  // whether the ledger knows the source
    std::vector<config::LedgerEntry> taken_over_;
    std::map<std::string, long long> assumed_;  // what a preview reckons as delivered at the watermark
};

// The ledger's name for where a configuration's rows come from: its month table, its
// table, or its custom statement.
std::string history_source(const config::ApiConfig& stored, Date today);

}  // namespace mlv::engine
