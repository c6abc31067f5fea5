#pragma once
// The two kinds of database the row source talks to.

#include "config/json_file.h"

namespace mlv::engine {

enum class Dialect { mysql, sql_server };

// "SQL Server" quotes and limits the SQL Server way; every other db_type the MySQL
// way (an unsupported type fails when connecting).
Dialect dialect_of(const config::Json& db_conf);

}  // namespace mlv::engine
