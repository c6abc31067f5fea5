#include "engine/source/odbc_connection_string.h"

#include "config/database_defaults.h"
#include "config/records.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The stored port as the server's: none given (null or empty) leaves the driver's
// choice, as does 0; a port that is not a whole number takes SQL Server's own.
std::string server_of(const config::DatabaseConfig& db) {
    const config::Json& stored = db.port;
    if (stored.is_null() || (stored.is_string() && stored.get_ref<const std::string&>().empty())) return db.host;
    const auto port = whole_number(stored).value_or(config::sql_server_default_port);
    return port == 0 ? db.host : db.host + "," + std::to_string(port);
}

}  // namespace

std::string odbc_value(std::string_view value) {
    const bool quoted = value.find_first_of(";{}") != std::string_view::npos ||
                        (!value.empty() && (is_blank(value.front()) || is_blank(value.back())));
    if (!quoted) {
        return std::string(value);
    }
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    return out + "}";
}

std::string odbc_connection_string(const config::DatabaseConfig& db) {
    return "DRIVER=" + db.driver + ";SERVER=" + odbc_value(server_of(db)) + ";DATABASE=" + odbc_value(db.database) +
           ";UID=" + odbc_value(db.user) + ";PWD=" + odbc_value(db.password) +
           ";TrustServerCertificate=yes;Encrypt=yes;";
}

}  // namespace mlv::engine
