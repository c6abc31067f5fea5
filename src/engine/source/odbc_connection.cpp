/*
 * Builds the ODBC connection string for a SQL Server configuration, opens the connection and runs
 * parameterised queries on it. open_odbc connects, wraps the environment and connection handles in
 * an OdbcConnection and turns autocommit off, so the destructor can roll back whatever a statement
 * changed. query prepares the statement, turns each Value into a BoundParameter, executes and
 * leaves the reading of rows to read_odbc_rows. Warnings from executing and from reading are
 * logged separately, in that order.
 */
#include "engine/source/odbc_connection.h"

#include <string>
#include <variant>
#include <vector>

#include "config/database_defaults.h"
#include "engine/source/odbc_handle.h"
#include "engine/source/odbc_result.h"
#include "engine/values/text_form.h"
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
    // SQL Server separates the port with a comma: host db1 and port 1435 give db1,1435.
    return port == 0 ? db.host : db.host + "," + std::to_string(port);
}

// YYYY-MM-DD HH:MM:SS.ffffff
constexpr SQLULEN timestamp_characters = 26;
// Six digits match the microseconds of a DateTime; the 26 characters are 19 up to the seconds, the
// point and these six.
constexpr SQLSMALLINT timestamp_digits = 6;
constexpr SQLULEN date_characters = 10;

// One value bound to a statement marker: bytes as binary, dates and date-times as
// typed values (the server compares them without converting text), anything else
// as wide text.
struct BoundParameter {
    // Decides which of text, bytes, timestamp and date is in use. The defaults here are those of
    // the text case, which bound_parameter leaves unchanged.
    SQLSMALLINT c_type = SQL_C_WCHAR;
    SQLSMALLINT sql_type = SQL_WVARCHAR;
    // Column size for the driver: characters for text, bytes for binary. It is at least 1 even for
    // an empty value, as a size of 0 is refused for variable-length types.
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::vector<SQLWCHAR> text;
    std::string bytes;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQL_DATE_STRUCT date{};
    // Actual size of the value in bytes. The driver reads it through a pointer when the statement
    // executes, not when it is bound.
    SQLLEN length = 0;

    // Points into this object, so ask for it only once the parameter is where it will stay until
    // execution.
    SQLPOINTER buffer() {
        switch (c_type) {
        case SQL_C_BINARY: return bytes.data();
        case SQL_C_TYPE_TIMESTAMP: return &timestamp;
        case SQL_C_TYPE_DATE: return &date;
        default: return text.data();
        }
    }

    SQLLEN buffer_length() const {
        switch (c_type) {
        case SQL_C_BINARY: return static_cast<SQLLEN>(bytes.size());
        case SQL_C_TYPE_TIMESTAMP: return sizeof timestamp;
        case SQL_C_TYPE_DATE: return sizeof date;
        default: return static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
        }
    }
};

BoundParameter bound_parameter(const Value& value) {
    BoundParameter parameter;
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        parameter.c_type = SQL_C_BINARY;
        parameter.sql_type = SQL_VARBINARY;
        parameter.bytes = bytes->data;
        parameter.size = bytes->data.empty() ? 1 : bytes->data.size();
        parameter.length = static_cast<SQLLEN>(bytes->data.size());
    } else if (const auto* date_time = std::get_if<DateTime>(&value)) {
        parameter.c_type = SQL_C_TYPE_TIMESTAMP;
        parameter.sql_type = SQL_TYPE_TIMESTAMP;
        parameter.size = timestamp_characters;
        parameter.digits = timestamp_digits;
        // The last member counts nanoseconds: 250,000 microseconds become 250,000,000.
        parameter.timestamp = {static_cast<SQLSMALLINT>(date_time->date.year),
                               static_cast<SQLUSMALLINT>(date_time->date.month),
                               static_cast<SQLUSMALLINT>(date_time->date.day),
                               static_cast<SQLUSMALLINT>(date_time->time.hour),
                               static_cast<SQLUSMALLINT>(date_time->time.minute),
                               static_cast<SQLUSMALLINT>(date_time->time.second),
                               static_cast<SQLUINTEGER>(date_time->time.microsecond) * 1000};
        parameter.length = sizeof parameter.timestamp;
    } else if (const auto* date = std::get_if<Date>(&value)) {
        parameter.c_type = SQL_C_TYPE_DATE;
        parameter.sql_type = SQL_TYPE_DATE;
        parameter.size = date_characters;
        parameter.date = {static_cast<SQLSMALLINT>(date->year), static_cast<SQLUSMALLINT>(date->month),
                          static_cast<SQLUSMALLINT>(date->day)};
        parameter.length = sizeof parameter.date;
    } else {
        parameter.text = to_wide(text_form(value));
        // Measured before the terminator is appended, so the terminator is not sent. With a
        // two-byte SQLWCHAR, "ab" has length 4 and size 2; an empty text has length 0 but still a
        // buffer to point at.
        parameter.length = static_cast<SQLLEN>(parameter.text.size() * sizeof(SQLWCHAR));
        parameter.size = parameter.text.empty() ? 1 : parameter.text.size();
        parameter.text.push_back(0);
    }
    return parameter;
}

// ODBC passes integer attributes in the pointer argument itself, not through an address.
SQLPOINTER integer_attribute(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

class OdbcConnection final : public Connection {
public:
    OdbcConnection(std::unique_ptr<OdbcHandle> environment, std::unique_ptr<OdbcHandle> connection, int query_seconds)
        : environment_(std::move(environment)), connection_(std::move(connection)), query_seconds_(query_seconds) {}

    ~OdbcConnection() override {
        // A driver refuses to disconnect inside an open transaction; nothing is kept.
        SQLEndTran(SQL_HANDLE_DBC, connection_->get(), SQL_ROLLBACK);
        // Runs before the members are destroyed, while both handles still exist.
        SQLDisconnect(connection_->get());
    }

    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Changes to the session are rolled back with the statement's.
    void stop_autocommit() {
        connection_->check(SQLSetConnectAttrW(connection_->get(), SQL_ATTR_AUTOCOMMIT,
                                              integer_attribute(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
    }

    Rows query(const std::string& sql, const std::vector<Value>& params, Logger& log) override {
        OdbcHandle statement(SQL_HANDLE_STMT, connection_->get());
        if (query_seconds_ > 0) {
            // Drivers without a query time-out run the statement without one.
            SQLSetStmtAttrW(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                            integer_attribute(static_cast<SQLULEN>(query_seconds_)), SQL_IS_UINTEGER);
        }
        std::vector<SQLWCHAR> text = to_wide(sql);
        // The length is passed explicitly, so the text needs no terminator.
        statement.check(SQLPrepareW(statement.get(), text.data(), static_cast<SQLINTEGER>(text.size())));

        std::vector<BoundParameter> bound;
        // The driver keeps the addresses of each element's value and length until SQLExecute; a
        // reallocation in this loop would leave the earlier ones dangling.
        bound.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            bound.push_back(bound_parameter(params[i]));
            BoundParameter& parameter = bound.back();
            // ODBC numbers markers from 1. The buffer is taken from the element inside the vector,
            // not from the temporary it was moved from.
            statement.check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                             parameter.c_type, parameter.sql_type, parameter.size, parameter.digits,
                                             parameter.buffer(), parameter.buffer_length(), &parameter.length));
        }
        const SQLRETURN executed = SQLExecute(statement.get());
        // SQL_NO_DATA means that the statement ran but affected no row, as an UPDATE or DELETE
        // can, so it is not treated as a failure.
        if (executed != SQL_NO_DATA) {
            statement.check(executed);
        }
        // Read now, because the next ODBC call on this handle replaces its diagnostics.
        if (executed == SQL_SUCCESS_WITH_INFO) {
            const std::vector<std::string> warnings = statement.diagnostics();
            log_warnings(warnings, warnings.size(), log);
        }
        std::vector<std::string> warnings;
        Rows rows = read_odbc_rows(statement, warnings);
        log_warnings(warnings, warnings.size(), log);
        return rows;
    }

private:
    // Declared before connection_ and therefore destroyed after it, as ODBC requires the
    // connection handle to go before its environment.
    std::unique_ptr<OdbcHandle> environment_;
    std::unique_ptr<OdbcHandle> connection_;
    int query_seconds_;
};

}  // namespace

std::string odbc_value(std::string_view value) {
    // Semicolons and braces have a meaning in a connection string, and blanks at either end could
    // be trimmed, so such values go in braces. Inside them only the closing brace is doubled:
    // a}b;c becomes {a}}b;c}.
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

// Server, database, user and password pass through odbc_value, so a semicolon in a password does
// not start a new keyword. Encryption is requested in both cases; the setting only decides whether
// the server's certificate is checked.
std::string odbc_connection_string(const config::DatabaseConfig& db) {
    return "DRIVER=" + db.driver + ";SERVER=" + odbc_value(server_of(db)) + ";DATABASE=" + odbc_value(db.database) +
           ";UID=" + odbc_value(db.user) + ";PWD=" + odbc_value(db.password) +
           (db.sql_server_verify_certificate ? ";TrustServerCertificate=no" : ";TrustServerCertificate=yes") +
           ";Encrypt=yes;";
}

std::unique_ptr<Connection> open_odbc(const std::string& connection_string, const Timeouts& timeouts) {
    auto environment = odbc_environment();
    auto connection = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, environment->get());
    // The login time-out has to be set before connecting; 0 or less leaves the driver's default.
    if (timeouts.connect_seconds > 0) {
        connection->check(SQLSetConnectAttrW(connection->get(), SQL_ATTR_LOGIN_TIMEOUT,
                                             integer_attribute(static_cast<SQLULEN>(timeouts.connect_seconds)),
                                             SQL_IS_UINTEGER));
    }
    std::vector<SQLWCHAR> text = to_wide(connection_string);
    // With no window and no prompting, incomplete connection details end in an error and not in a
    // dialog.
    connection->check(SQLDriverConnectW(connection->get(), SQLHWND{}, text.data(),
                                        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT));
    // Wrapped before autocommit is changed, so that a failure there still disconnects through the
    // destructor.
    auto open = std::make_unique<OdbcConnection>(std::move(environment), std::move(connection), timeouts.query_seconds);
    open->stop_autocommit();
    return open;
}

}  // namespace mlv::engine
