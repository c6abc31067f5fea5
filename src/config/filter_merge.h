#pragma once
// Taking watermarks back from a run into the kept configuration sequence.

#include <vector>

#include "config/json_file.h"

namespace mlv::config {

// For each given configuration, the one with the same `_id` in `sequence` takes its
// `last_run_filters` and, when given, `last_run_delivered`, `last_run_table` and
// `table_filters`; every other key of the kept configuration stays as it is. Given
// configurations whose `_id` is no longer in the sequence are dropped.
void merge_last_run_filters(std::vector<Json>& sequence, const std::vector<Json>& given);

}  // namespace mlv::config
