/*
 * Turns a stored database record into an open connection: the protected fields are decrypted into
 * a copy, typed settings are read from that copy, and db_type picks the client. The whole-number
 * port parsed here serves the MySQL branch only, while the ODBC branch builds its connection
 * string from the record itself.
 */
#include "engine/source/connect.h"

#include <stdexcept>
#include <string>

#include "config/database_defaults.h"
#include "config/protection.h"
#include "config/records.h"
#include "engine/source/mysql_connection.h"
#include "engine/source/odbc_connection.h"
#include "engine/source/odbc_connection_string.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

// Zero passes the check and 65535 is the highest port taken; 65536 throws before the narrowing
// cast is reached.
MySqlTarget mysql_target(const config::DatabaseConfig& db, long long port) {
    // Connector/C would cut a larger number down to some other port.
    if (port < 0 || port > 65535) {
        throw std::runtime_error("Invalid DB port: " + std::to_string(port));
    }
    return MySqlTarget{db.host, static_cast<unsigned int>(port), db.user, db.password, db.database};
}

}  // namespace

std::unique_ptr<Connection> _connect(const config::Json& db_conf, Logger& log,
                                     const config::InstallationSettings& settings) {
    const config::Json plain = mlvutil::decrypt_dict(db_conf);
    const config::DatabaseConfig db = config::read_database_config(plain, config::Defaults::engine);
    const auto port = whole_number(db.port);
    if (!port) {
        log.log("Invalid DB port. Falling back to default.");
    }
    const Timeouts timeouts{settings.db_connect_timeout, settings.db_query_timeout};
    if (db.db_type == "MySQL") {
        return open_mysql(mysql_target(db, port.value_or(config::mysql_default_port)), timeouts);
    }
    if (db.db_type == "SQL Server") {
        return open_odbc(odbc_connection_string(db), timeouts);
    }
    throw std::runtime_error("Unsupported DB type");
}

}  // namespace mlv::engine
