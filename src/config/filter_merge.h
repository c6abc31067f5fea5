#pragma once
// Merging changes into configurations that others may have changed meanwhile. A
// change is what a writer made to the copy it started from; only that goes into the
// configuration as it is now, so that nobody's stale copy undoes anybody's work.

#include <array>
#include <string_view>
#include <vector>

#include "config/json_file.h"

namespace mlv::config {

// The keys a run writes: the watermarks (merged column by column) and the values that
// go with them (merged whole). Every other key belongs to the administrator.
inline constexpr std::array<std::string_view, 4> engine_owned_keys = {"last_run_filters", "last_run_delivered",
                                                                      "last_run_table", "table_filters"};

// Where `mine` differs from `base` at `key` (a value, or being absent), `target` takes
// mine's; otherwise `target` keeps its own. last_run_filters is compared column by column.
void merge_changed_key(Json& target, const Json& base, const Json& mine, std::string_view key);

// For each configuration a run hands back (`given`), the one with the same _id in
// `sequence` takes the engine-owned keys that the run changed from what it read
// (`started`, matched by _id); every other key stays. Given configurations whose _id
// is no longer in the sequence are dropped.
void merge_last_run_filters(std::vector<Json>& sequence, const std::vector<Json>& given,
                            const std::vector<Json>& started);

// A configuration as a form exported it (`edited`) with the engine-owned keys of the
// configuration as it is now (`current`, where it has them), except those the administrator changed in
// the form from the values it showed (`shown`): a form opened before a run does not
// take the run's watermarks back.
Json merge_form_edit(Json edited, const Json& shown, const Json& current);

// api_config.json's `stored` array (complete_api_configs) as it is now with the changes of `mine` (a changed
// copy of the sequence `base`): records are matched by _id and merged key by key;
// records removed from mine go, records new in mine come at the end; records removed
// from the file meanwhile stay removed unless mine changed them; records and elements
// of the file that mine does not know stay where they are.
Json merge_api_configs(const Json& stored, const std::vector<Json>& base, const std::vector<Json>& mine);

}  // namespace mlv::config
