#include "engine/watermark/watermark_saves.h"

namespace mlv::engine {
namespace {

using config::Json;

Json watermark_keys(const Json& api_config) {
    Json keys = Json::object();
    for (const char* key : {"last_run_filters", "last_run_delivered"}) {
        const auto found = api_config.find(key);
        if (found != api_config.end()) keys[key] = *found;
    }
    return keys;
}

}  // namespace

WatermarkSaves::WatermarkSaves(const FiltersHandBack& save, bool ledger_keeps_rows, const Json& api_config)
    : save_(save), ledger_keeps_rows_(ledger_keeps_rows), saved_(watermark_keys(api_config)) {}

FiltersHandBack WatermarkSaves::next_batch() {
    if (!save_) return {};
    const auto now = Clock::now();
    if (ledger_keeps_rows_ && saved_once_ && now - saved_at_ < period) return {};
    return [this](const Json& api_config) {
        save_(api_config);
        saved_once_ = true;
        saved_at_ = Clock::now();
        saved_ = watermark_keys(api_config);
    };
}

void WatermarkSaves::finish(const Json& api_config, Logger& logger) {
    if (!save_ || watermark_keys(api_config) == saved_) return;
    save_last_run_filters(api_config, [this](const Json& changed) {
        save_(changed);
        saved_ = watermark_keys(changed);
    }, logger);
}

}  // namespace mlv::engine
