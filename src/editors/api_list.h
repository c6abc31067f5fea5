#pragma once
// The API configuration list as records: reading the stored content, lookups by _id
// and the texts the table shows.

#include <functional>
#include <optional>
#include <string>

#include <QStringList>

#include "config/json_file.h"

namespace mlv::editors {

// Makes a fresh configuration _id.
using IdMaker = std::function<std::string()>;

// The list held by api_config.json's content: an array as it is, a non-empty object
// as a list of one, anything else empty. Each record gets verify_ssl true and an _id
// where it has none; a record whose _id is not text or repeats an earlier record's
// gets a fresh one, so that every lookup by _id is unambiguous. Elements that are not
// objects are dropped with a line on standard error.
config::Json configs_from_stored(const config::Json& data, const IdMaker& new_id);

// The position of the first record with this _id.
std::optional<std::size_t> find_index_by_id(const config::Json& configs, const std::string& id);

// The texts of the list's table row for a record, with the values the sync engine
// assumes for absent keys.
QStringList table_row_texts(const config::Json& record);

}  // namespace mlv::editors
