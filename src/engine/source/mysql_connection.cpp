#include "engine/source/mysql_connection.h"

#include <mysql.h>

#include <mutex>
#include <stdexcept>
#include <variant>

#include "engine/source/mysql_failure.h"
#include "engine/source/mysql_result.h"
#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

struct CloseConnection {
    void operator()(MYSQL* connection) const { mysql_close(connection); }
};
struct CloseStatement {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

using ConnectionHandle = std::unique_ptr<MYSQL, CloseConnection>;
using StatementHandle = std::unique_ptr<MYSQL_STMT, CloseStatement>;

class MySqlConnection final : public Connection {
public:
    explicit MySqlConnection(ConnectionHandle handle) : handle_(std::move(handle)) {}

    Rows query(const std::string& sql, const std::vector<Value>& params) override {
        StatementHandle statement(mysql_stmt_init(handle_.get()));
        if (!statement) {
            throw mysql_failure(handle_.get());
        }
        if (mysql_stmt_prepare(statement.get(), sql.data(), sql.size()) != 0) {
            throw mysql_failure(statement.get());
        }
        // Binding reads one entry per marker: a count that differs must stop here.
        if (mysql_stmt_param_count(statement.get()) != params.size()) {
            throw std::runtime_error("The statement has " + std::to_string(mysql_stmt_param_count(statement.get())) +
                                     " parameter markers for " + std::to_string(params.size()) + " values.");
        }
        std::vector<MYSQL_BIND> binds(params.size());
        std::vector<unsigned long> lengths(params.size());
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Bytes go as a blob, so that the server compares them byte for byte.
            const auto* bytes = std::get_if<Bytes>(&params[i]);
            texts.push_back(bytes != nullptr ? bytes->data : text_form(params[i]));
            lengths[i] = texts[i].size();
            binds[i].buffer_type = bytes != nullptr ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            binds[i].buffer = texts[i].data();
            binds[i].buffer_length = lengths[i];
            binds[i].length = &lengths[i];
        }
        if (!params.empty() && mysql_stmt_bind_param(statement.get(), binds.data()) != 0) {
            throw mysql_failure(statement.get());
        }
        const my_bool update_max_length = 1;
        mysql_stmt_attr_set(statement.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
        if (mysql_stmt_execute(statement.get()) != 0) {
            throw mysql_failure(statement.get());
        }
        if (mysql_stmt_field_count(statement.get()) == 0) {
            throw std::runtime_error("No result set to fetch from.");
        }
        if (mysql_stmt_store_result(statement.get()) != 0) {
            throw mysql_failure(statement.get());
        }
        return read_mysql_rows(statement.get());
    }

private:
    ConnectionHandle handle_;
};

void set_seconds(MYSQL* connection, mysql_option option, int seconds) {
    if (seconds > 0) {
        const unsigned int value = static_cast<unsigned int>(seconds);
        mysql_options(connection, option, &value);
    }
}

}  // namespace

std::unique_ptr<Connection> open_mysql(const MySqlTarget& target, const Timeouts& timeouts) {
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { mysql_library_init(0, nullptr, nullptr); });

    ConnectionHandle handle(mysql_init(nullptr));
    if (!handle) {
        throw std::runtime_error("MySQL client: out of memory");
    }
    MYSQL* connection = handle.get();
    set_seconds(connection, MYSQL_OPT_CONNECT_TIMEOUT, timeouts.connect_seconds);
    set_seconds(connection, MYSQL_OPT_READ_TIMEOUT, timeouts.query_seconds);
    set_seconds(connection, MYSQL_OPT_WRITE_TIMEOUT, timeouts.query_seconds);
    mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The configured host and port, also for "localhost" (the client would
    // otherwise switch to its default local socket and ignore the port).
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);

    const char* database = target.database.empty() ? nullptr : target.database.c_str();
    if (mysql_real_connect(connection, target.host.c_str(), target.user.c_str(), target.password.c_str(), database,
                           target.port, nullptr, 0) == nullptr) {
        throw mysql_failure(connection);
    }
    // The statement only reads: whatever a custom statement changes is rolled back
    // when the connection closes.
    if (mysql_autocommit(connection, 0) != 0) {
        throw mysql_failure(connection);
    }
    return std::make_unique<MySqlConnection>(std::move(handle));
}

}  // namespace mlv::engine
