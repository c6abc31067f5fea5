#include "editors/connection_probe.h"

#include <array>
#include <memory>
#include <stdexcept>

#include <mysql.h>
#include <sql.h>
#include <sqlext.h>

namespace mlv::editors {
namespace {

std::string text_of(const config::Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

long long port_of(const config::Json& record) {
    const auto found = record.find("port");
    return found != record.end() && found->is_number_integer() ? found->get<long long>() : 0;
}

// A connection-string value in braces when it could end or split the attribute.
std::string odbc_value(const std::string& value) {
    const bool needs_braces = value.find_first_of(";{}") != std::string::npos ||
                              (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needs_braces) {
        return value;
    }
    std::string quoted = "{";
    for (const char c : value) {
        quoted += c;
        if (c == '}') {
            quoted += '}';
        }
    }
    return quoted + "}";
}

struct OdbcHandle {
    SQLSMALLINT type;
    SQLHANDLE handle = SQL_NULL_HANDLE;
    OdbcHandle(SQLSMALLINT handle_type, SQLHANDLE parent) : type(handle_type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle))) {
            throw std::runtime_error("cannot allocate an ODBC handle");
        }
    }
    ~OdbcHandle() { SQLFreeHandle(type, handle); }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
};

std::string odbc_diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, 1024> message{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state.data(), &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length));
         ++record) {
        if (!text.empty()) {
            text += "; ";
        }
        text += "(" + std::string(reinterpret_cast<const char*>(state.data())) + ") " +
                std::string(reinterpret_cast<const char*>(message.data()));
    }
    return text.empty() ? "the ODBC connection failed" : text;
}

}  // namespace

void probe_mysql(const config::Json& record) {
    const std::unique_ptr<MYSQL, decltype(&mysql_close)> connection(mysql_init(nullptr), &mysql_close);
    if (!connection) {
        throw std::runtime_error("cannot start the MySQL client");
    }
    const unsigned timeout = connection_test_timeout;
    mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string host = text_of(record, "host");
    const std::string user = text_of(record, "user");
    const std::string password = text_of(record, "password");
    const std::string database = text_of(record, "database");
    const long long port = port_of(record);
    if (port < 0 || port > 65535) {
        throw std::runtime_error("port " + std::to_string(port) + " is out of range");
    }
    if (mysql_real_connect(connection.get(), host.c_str(), user.c_str(), password.c_str(),
                           database.empty() ? nullptr : database.c_str(), static_cast<unsigned>(port), nullptr,
                           0) == nullptr) {
        throw std::runtime_error(mysql_error(connection.get()));
    }
}

std::string odbc_test_connection_string(const config::Json& record) {
    const std::string server = text_of(record, "host") + "," + std::to_string(port_of(record));
    return "DRIVER=" + text_of(record, "driver") + ";SERVER=" + odbc_value(server) +
           ";DATABASE=" + odbc_value(text_of(record, "database")) + ";UID=" + odbc_value(text_of(record, "user")) +
           ";PWD=" + odbc_value(text_of(record, "password")) + ";TrustServerCertificate=Yes;Encrypt=yes;";
}

void probe_odbc(const std::string& connection_string) {
    OdbcHandle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    SQLSetEnvAttr(env.handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    OdbcHandle dbc(SQL_HANDLE_DBC, env.handle);
    SQLSetConnectAttr(dbc.handle, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_test_timeout)), 0);
    std::string text = connection_string;
    const SQLRETURN rc = SQLDriverConnect(dbc.handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        throw std::runtime_error(odbc_diagnostics(SQL_HANDLE_DBC, dbc.handle));
    }
    SQLDisconnect(dbc.handle);
}

}  // namespace mlv::editors
