#pragma once
// When a draining backlog saves its watermark. Every save flushes api_config.json to
// disk (three flushes), which would cost a full batch more than its delivery. With a
// delivery ledger keeping each batch's rows, the watermark is saved with the first
// batch, then at most once a second, and when the drain ends: a process killed between
// saves reads the rows since the last one again, and the ledger skips them.
// Without a ledger every move is saved at once.

#include <chrono>

#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/watermark/last_run_filters.h"

namespace mlv::engine {

class WatermarkSaves {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds period{1};

    // `api_config` as the drain begins, its watermark as saved.
    WatermarkSaves(const FiltersHandBack& save, bool ledger_keeps_rows, const config::Json& api_config);

    // The hand-back for the next batch's move: the save when one is due, nothing (the
    // move held in the record) otherwise.
    FiltersHandBack next_batch();
    // Saves a held move of `api_config`, logging as a batch's save does.
    void finish(const config::Json& api_config, Logger& logger);

private:
    // Saves through the hand-back and notes what and when.
    void store(const config::Json& api_config);

    const FiltersHandBack& save_;
    bool ledger_keeps_rows_;
    bool saved_once_ = false;  // the first batch's move is saved at once
    Clock::time_point saved_at_{};
    config::Json saved_;  // the watermark keys as last saved
};

}  // namespace mlv::engine
