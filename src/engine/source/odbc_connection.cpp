#include "engine/source/odbc_connection.h"

#include <vector>

#include "engine/source/odbc_handle.h"
#include "engine/source/odbc_parameter.h"
#include "engine/source/odbc_result.h"
#include "engine/source/odbc_text.h"

namespace mlv::engine {
namespace {

SQLPOINTER integer_attribute(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

class OdbcConnection final : public Connection {
public:
    OdbcConnection(std::unique_ptr<OdbcHandle> environment, std::unique_ptr<OdbcHandle> connection, int query_seconds)
        : environment_(std::move(environment)), connection_(std::move(connection)), query_seconds_(query_seconds) {}

    ~OdbcConnection() override {
        // A driver refuses to disconnect inside an open transaction; nothing is kept.
        SQLEndTran(SQL_HANDLE_DBC, connection_->get(), SQL_ROLLBACK);
        SQLDisconnect(connection_->get());
    }

    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Changes to the session are rolled back with the statement's.
    void stop_autocommit() {
        connection_->check(SQLSetConnectAttrW(connection_->get(), SQL_ATTR_AUTOCOMMIT,
                                              integer_attribute(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
    }

    Rows query(const std::string& sql, const std::vector<Value>& params) override {
        OdbcHandle statement(SQL_HANDLE_STMT, connection_->get());
        if (query_seconds_ > 0) {
            // Drivers without a query time-out run the statement without one.
            SQLSetStmtAttrW(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                            integer_attribute(static_cast<SQLULEN>(query_seconds_)), SQL_IS_UINTEGER);
        }
        std::vector<SQLWCHAR> text = to_wide(sql);
        statement.check(SQLPrepareW(statement.get(), text.data(), static_cast<SQLINTEGER>(text.size())));

        std::vector<BoundParameter> bound;
        bound.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            bound.push_back(bound_parameter(params[i]));
            BoundParameter& parameter = bound.back();
            statement.check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                             parameter.c_type, parameter.sql_type, parameter.size, parameter.digits,
                                             parameter.buffer(), parameter.buffer_length(), &parameter.length));
        }
        const SQLRETURN executed = SQLExecute(statement.get());
        if (executed != SQL_NO_DATA) {
            statement.check(executed);
        }
        return read_odbc_rows(statement);
    }

private:
    std::unique_ptr<OdbcHandle> environment_;
    std::unique_ptr<OdbcHandle> connection_;
    int query_seconds_;
};

}  // namespace

std::unique_ptr<Connection> open_odbc(const std::string& connection_string, const Timeouts& timeouts) {
    auto environment = odbc_environment();
    auto connection = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, environment->get());
    if (timeouts.connect_seconds > 0) {
        connection->check(SQLSetConnectAttrW(connection->get(), SQL_ATTR_LOGIN_TIMEOUT,
                                             integer_attribute(static_cast<SQLULEN>(timeouts.connect_seconds)),
                                             SQL_IS_UINTEGER));
    }
    std::vector<SQLWCHAR> text = to_wide(connection_string);
    connection->check(SQLDriverConnectW(connection->get(), SQLHWND{}, text.data(),
                                        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT));
    auto open = std::make_unique<OdbcConnection>(std::move(environment), std::move(connection), timeouts.query_seconds);
    open->stop_autocommit();
    return open;
}

}  // namespace mlv::engine
