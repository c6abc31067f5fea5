/*
 * Picks the dialect by an exact, case-sensitive match on db_type, so "sql server" gives mysql.
 */
#include "engine/source/dialect.h"

#include "config/record_fields.h"

namespace mlv::engine {

Dialect dialect_of(const config::Json& db_conf) {
    return config::text_field(db_conf, "db_type") == "SQL Server" ? Dialect::sql_server : Dialect::mysql;
}

}  // namespace mlv::engine
