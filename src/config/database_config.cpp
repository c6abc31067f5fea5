/*
 * Reads a database connection record through a field table and then settles the port. The table
 * holds one port default for each reader, whatever the database type, so the engine's port is
 * chosen afterwards, once db_type has been read.
 */
#include <map>

#include "config/database_defaults.h"
#include "config/record_fields.h"

namespace mlv::config {
namespace {

using D = DatabaseConfig;

const Field<D> database_fields[] = {
    // key, kind, member, engine default, database tab default
    {"db_type", Kind::text, &D::db_type, "", "MySQL"},
    {"host", Kind::text, &D::host, "localhost", "localhost"},
    {"port", Kind::as_stored, &D::port, mysql_default_port, mysql_default_port},
    {"user", Kind::text, &D::user, "", ""},
    {"password", Kind::text, &D::password, "", ""},
    {"database", Kind::text, &D::database, "", ""},
    {"driver", Kind::text, &D::driver, std::string(default_sql_server_driver), std::string(default_sql_server_driver)},
    {"mysql_require_tls", Kind::flag, &D::mysql_require_tls, false, false},
    {"mysql_tls_ca_file", Kind::text, &D::mysql_tls_ca_file, "", ""},
    {"sql_server_verify_certificate", Kind::flag, &D::sql_server_verify_certificate, false, false},
};

// The engine connects to the database type's own port when none is stored.
const std::map<std::string, int> engine_default_ports = {{"MySQL", mysql_default_port},
                                                         {"SQL Server", sql_server_default_port}};

}  // namespace

DatabaseConfig read_database_config(const Json& record, Defaults defaults) {
    DatabaseConfig config = read_fields(record, database_fields, defaults);
    // Applies to a missing key alone; a stored port is left as read. For {"db_type": "SQL Server"}
    // the engine gets 1433, while the database tab gets the table's 3306.
    if (defaults == Defaults::engine && !(record.is_object() && record.contains("port"))) {
        // The type is matched exactly; an unknown or empty one keeps the 3306 from the table.
        if (const auto found = engine_default_ports.find(config.db_type); found != engine_default_ports.end()) {
            config.port = found->second;
        }
    }
    return config;
}

}  // namespace mlv::config
