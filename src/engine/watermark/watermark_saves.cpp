/*
 * Spaces out the writing of a moving watermark. next_batch hands out either `store` or nothing,
 * `store` notes time and state, and `finish` compares with that note to write a move still held.
 */
#include "engine/watermark/watermark_saves.h"

#include "engine/watermark/table_watermarks.h"

namespace mlv::engine {

using config::Json;

WatermarkSaves::WatermarkSaves(const FiltersHandBack& save, bool ledger_keeps_rows, const Json& api_config)
    : save_(save), ledger_keeps_rows_(ledger_keeps_rows), saved_(watermark_state(api_config)) {}

FiltersHandBack WatermarkSaves::next_batch() {
    if (!save_) return {};
    if (ledger_keeps_rows_ && saved_once_ && Clock::now() - saved_at_ < period) return {};
    // The hand-back captures `this`, so it must not outlive this object.
    return [this](const Json& api_config) { store(api_config); };
}

void WatermarkSaves::finish(const Json& api_config, Logger& logger) {
    if (!save_ || watermark_state(api_config) == saved_) return;
    save_last_run_filters(api_config, [this](const Json& changed) { store(changed); }, logger);
}

void WatermarkSaves::store(const Json& api_config) {
    // Saving comes first: if it throws, the move still counts as unsaved.
    save_(api_config);
    saved_once_ = true;
    saved_at_ = Clock::now();
    saved_ = watermark_state(api_config);
}

}  // namespace mlv::engine
