#include "config/filter_merge.h"

namespace mlv::config {

void merge_last_run_filters(std::vector<Json>& sequence, const std::vector<Json>& given) {
    for (const Json& changed : given) {
        const auto id = changed.find("_id");
        if (id == changed.end()) continue;
        for (Json& kept : sequence) {
            const auto kept_id = kept.find("_id");
            if (kept_id == kept.end() || *kept_id != *id) continue;
            const auto filters = changed.find("last_run_filters");
            kept["last_run_filters"] = filters == changed.end() ? Json::object() : *filters;
            // The engine's own watermark keys go along whole.
            for (const char* key : {"last_run_delivered", "last_run_table", "table_filters"}) {
                const auto value = changed.find(key);
                if (value != changed.end()) kept[key] = *value;
            }
            break;
        }
    }
}

}  // namespace mlv::config
