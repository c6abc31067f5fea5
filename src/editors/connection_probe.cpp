/*
 * Tries out a database record by opening a connection through the engine, with one set of timeouts
 * for both kinds of database. MySQL takes the record's fields directly, while SQL Server needs two
 * steps: odbc_test_connection_string builds the text that probe_odbc then opens. Neither probe
 * returns anything: coming back without an exception is the success.
 */
#include "editors/connection_probe.h"

#include <stdexcept>

#include "config/record_fields.h"
#include "engine/source/mysql_connection.h"
#include "engine/source/odbc_connection.h"

namespace mlv::editors {
namespace {

constexpr long long highest_port = 65535;
const engine::Timeouts test_timeouts{.connect_seconds = connection_test_timeout, .query_seconds = 0};

// A missing port, or one stored as something other than an integer, such as the string "3306",
// counts as 0.
long long port_of(const config::Json& record) {
    const auto found = record.find("port");
    return found != record.end() && found->is_number_integer() ? found->get<long long>() : 0;
}

// The tab has no fields for these: they come from db_config.json as loaded.
config::DatabaseConfig tls_settings(const config::Json& record) {
    return config::read_database_config(record, config::Defaults::editor);
}

}  // namespace

void probe_mysql(const config::Json& record) {
    // Zero passes the range check and goes on to the client. A negative number must be stopped
    // before the cast to unsigned, which would make it a huge one.
    const long long port = port_of(record);
    // The client would cut a larger number down to some other port.
    if (port < 0 || port > highest_port) {
        throw std::runtime_error("Invalid DB port: " + std::to_string(port));
    }
    const config::DatabaseConfig tls = tls_settings(record);
    engine::open_mysql({.host = config::text_field(record, "host"),
                        .port = static_cast<unsigned int>(port),
                        .user = config::text_field(record, "user"),
                        .password = config::text_field(record, "password"),
                        .database = config::text_field(record, "database"),
                        .require_tls = tls.mysql_require_tls,
                        .tls_ca_file = tls.mysql_tls_ca_file},
                       test_timeouts);
}

std::string odbc_test_connection_string(const config::Json& record) {
    // Host and port form one value, such as "db1,1433", so they are joined before odbc_value
    // quotes them.
    const std::string server = config::text_field(record, "host") + "," + std::to_string(port_of(record));
    return "DRIVER=" + config::text_field(record, "driver") + ";SERVER=" + engine::odbc_value(server) +
           ";DATABASE=" + engine::odbc_value(config::text_field(record, "database")) +
           ";UID=" + engine::odbc_value(config::text_field(record, "user")) +
           ";PWD=" + engine::odbc_value(config::text_field(record, "password")) +
           (tls_settings(record).sql_server_verify_certificate ? ";TrustServerCertificate=No"
                                                               : ";TrustServerCertificate=Yes") +
           ";Encrypt=yes;";
}

void probe_odbc(const std::string& connection_string) { engine::open_odbc(connection_string, test_timeouts); }

}  // namespace mlv::editors
