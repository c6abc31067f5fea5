#pragma once
// The sample-keys text of a run: column names as a bracketed list of quoted texts.

#include <string>

#include "engine/values/value.h"

namespace mlv::engine {

// ['Id', 'UserId', 'logDate'] for a row, with the usual escapes inside the quotes.
std::string quoted_column_list(const Row& row);

}  // namespace mlv::engine
