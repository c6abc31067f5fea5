#pragma once
// Reading an executed ODBC statement's result into Rows.

#include <string>
#include <vector>

#include "engine/source/odbc_handle.h"
#include "engine/values/value.h"

namespace mlv::engine {

// Every row of the result, each value of its column's kind; the diagnostics of a
// fetch that succeeded with information are added to `warnings`. Throws when the
// statement produced no result set.
Rows read_odbc_rows(const OdbcHandle& statement, std::vector<std::string>& warnings);

}  // namespace mlv::engine
