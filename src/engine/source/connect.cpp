#include "engine/source/connect.h"

#include <stdexcept>
#include <string>

#include "config/database_defaults.h"
#include "config/protection.h"
#include "engine/source/mysql_connection.h"
#include "engine/source/odbc_connection.h"
#include "engine/source/odbc_connection_string.h"
#include "engine/source/record_fields.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

MySqlTarget mysql_target(const config::Json& plain, long long port) {
    // Connector/C would cut a larger number down to some other port.
    if (port < 0 || port > 65535) {
        throw std::runtime_error("Invalid DB port: " + std::to_string(port));
    }
    return MySqlTarget{text_field(plain, "host", "localhost"), static_cast<unsigned int>(port),
                       text_field(plain, "user"), text_field(plain, "password"), text_field(plain, "database")};
}

}  // namespace

std::unique_ptr<Connection> _connect(const config::Json& db_conf, Logger& log,
                                     const config::InstallationSettings& settings) {
    const config::Json plain = mlvutil::decrypt_dict(db_conf);
    const auto stored_port = plain.find("port");
    const auto port = stored_port == plain.end() ? std::optional<long long>(config::mysql_default_port)
                                                 : whole_number(*stored_port);
    if (!port) {
        log.log("Invalid DB port. Falling back to default.");
    }
    const Timeouts timeouts{settings.db_connect_timeout, settings.db_query_timeout};
    const std::string type = text_field(plain, "db_type");
    if (type == "MySQL") {
        return open_mysql(mysql_target(plain, port.value_or(config::mysql_default_port)), timeouts);
    }
    if (type == "SQL Server") {
        return open_odbc(odbc_connection_string(plain), timeouts);
    }
    throw std::runtime_error("Unsupported DB type");
}

}  // namespace mlv::engine
