#pragma once
// The API configuration list as records: reading the stored content, lookups by _id
// and the texts the table shows.

#include <optional>
#include <string>

#include <QDate>
#include <QStringList>

#include "config/json_file.h"
#include "config/sync_status.h"

namespace mlv::editors {

// The list held by api_config.json's content, as the configuration reader gives it
// (verify_ssl and _id added where absent). A record whose _id is not text or
// repeats an earlier record's gets a fresh one, so that every lookup by _id is
// unambiguous.
config::Json configs_from_stored(const config::Json& data);

// The position of the first record with this _id.
std::optional<std::size_t> find_index_by_id(const config::Json& configs, const std::string& id);

// The texts of the list's table row for a record, with the values the sync engine
// assumes for absent keys.
QStringList table_row_texts(const config::Json& record);

// The texts of the run status columns for a configuration's entry of
// sync_status.json: last run with its outcome mark, last success, rows of the last run
// and of `today`, watermark, next run and, while failing, the last error. Times are
// local, with the date unless they fall on `today`.
QStringList status_texts(const config::SyncStatusEntry& entry, QDate today);

}  // namespace mlv::editors
