#pragma once
// Reading a stored prepared-statement result into Rows.

#include <mysql.h>

#include "engine/values/value.h"

namespace mlv::engine {

// Every row of the statement's stored result, each value of its column's kind.
// Expects STMT_ATTR_UPDATE_MAX_LENGTH to have been set before storing.
Rows read_mysql_rows(MYSQL_STMT* statement);

}  // namespace mlv::engine
