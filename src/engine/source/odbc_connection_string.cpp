#include "engine/source/odbc_connection_string.h"

#include "config/database_defaults.h"
#include "engine/source/record_fields.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string server_of(const config::Json& db_conf) {
    const std::string host = text_field(db_conf, "host", "localhost");
    const std::string host_and_default_port = host + "," + std::to_string(config::sql_server_default_port);
    const auto stored = db_conf.find("port");
    if (stored == db_conf.end()) {
        return host_and_default_port;
    }
    if (stored->is_null() || (stored->is_string() && stored->get_ref<const std::string&>().empty())) {
        return host;
    }
    const auto port = whole_number(*stored);
    if (!port) {
        return host_and_default_port;
    }
    return *port == 0 ? host : host + "," + std::to_string(*port);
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

std::string odbc_connection_string(const config::Json& plain_db_conf) {
    return "DRIVER=" + text_field(plain_db_conf, "driver", config::default_sql_server_driver) +
           ";SERVER=" + odbc_value(server_of(plain_db_conf)) +
           ";DATABASE=" + odbc_value(text_field(plain_db_conf, "database")) +
           ";UID=" + odbc_value(text_field(plain_db_conf, "user")) +
           ";PWD=" + odbc_value(text_field(plain_db_conf, "password")) + ";TrustServerCertificate=yes;Encrypt=yes;";
}

}  // namespace mlv::engine
