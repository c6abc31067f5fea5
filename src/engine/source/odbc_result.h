#pragma once
// Reading an executed ODBC statement's result into Rows.

#include "engine/source/odbc_handle.h"
#include "engine/values/value.h"

namespace mlv::engine {

// Every row of the result, each value of its column's kind. Throws when the
// statement produced no result set.
Rows read_odbc_rows(const OdbcHandle& statement);

}  // namespace mlv::engine
