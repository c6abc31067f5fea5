/*
 * Reads the rows of one run: it picks source and row limit, connects and runs the finished
 * statement. When the record has a cursor, a limited batch is then extended to whole groups of
 * equal cursor values, and rows that the other filters keep out are logged. Completion has to come
 * before that log, which reaches up to the last cursor value of the final rows.
 */
#include "engine/source/fetch_rows.h"

#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/database_defaults.h"
#include "config/protection.h"
#include "config/records.h"
#include "engine/source/mysql_connection.h"
#include "engine/source/odbc_connection.h"
#include "engine/source/source_choice.h"
#include "engine/source/statement.h"
#include "engine/values/text_form.h"
#include "engine/values/whole_number.h"
#include "engine/watermark/cursor_state.h"
#include "engine/watermark/watermark_value.h"

namespace mlv::engine {
namespace {

// Carries the TLS settings along with the address, for open_mysql to turn into client options
// before it connects.
MySqlTarget mysql_target(const config::DatabaseConfig& db, long long port) {
    // Connector/C would cut a larger number down to some other port.
    if (port < 0 || port > 65535) {
        throw std::runtime_error("Invalid DB port: " + std::to_string(port));
    }
    return MySqlTarget{.host = db.host,
                       .port = static_cast<unsigned int>(port),
                       .user = db.user,
                       .password = db.password,
                       .database = db.database,
                       .require_tls = db.mysql_require_tls,
                       .tls_ca_file = db.mysql_tls_ca_file};
}

void log_sample_id(const Rows& rows, Logger& log) {
    if (rows.empty()) {
        return;
    }
    for (const auto& [column, value] : rows.front()) {
        if (column == "Id") {
            log.log("DEBUG: Sample Id from first row = " + text_form(value));
            return;
        }
    }
}

// An empty target takes over the whole vector instead of moving row by row. The source is left
// moved from, so complete() assigns `rows` anew before reading it again.
void append(Rows& to, Rows&& rows) {
    if (to.empty()) {
        to = std::move(rows);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Returns a copy, because complete() moves and replaces the rows that the found pointer refers to
// while it still needs the value.
std::optional<Value> last_value(const Rows& rows, const std::string& column) {
    const Value* value = last_cursor_value(rows, column);
    return value != nullptr ? std::optional(*value) : std::nullopt;
}

// Holds references only, so the connection, source and record must outlive it; _fetch_rows keeps
// them all alive around it.
class Fetch {
public:
    Fetch(Connection& connection, const Source& source, Dialect dialect, const config::Json& api_conf, Logger& log)
        : connection_(connection), source_(source), dialect_(dialect), api_conf_(api_conf), log_(log) {}

    Rows run(const Statement& statement) {
        log_.log("Executing SQL: " + statement.shown);
        Rows rows = connection_.query(statement.run, statement.params, log_);
        log_.log("Fetched " + std::to_string(rows.size()) + " rows.");
        return rows;
    }

    // Builds a statement for the same source with other bounds, where an empty limit means no row
    // limit. The silent logger drops what building it would log again; the execution itself still
    // goes to the real log.
    Rows run(std::optional<long long> limit, const CursorBounds& bounds) {
        SilentLogger silent;
        return run(finish_statement(source_, dialect_, api_conf_, limit, silent, bounds));
    }

    // A full batch may end inside a group of rows equal to its last value: reads that
    // whole group, however large, so that the watermark can move to it with nothing
    // left behind. A batch made only of rows already delivered goes on past them, so
    // that a large group at the watermark or a look-back window never stalls the rows
    // after it.
    Rows complete(Rows rows, const CursorState& cursor, long long limit, const UndeliveredCheck& undelivered) {
        // With a limit of 3 and cursor values 5, 6, 6, the group query may return four rows with
        // 6. The batch's two are dropped and the four added, giving 5, 6, 6, 6, 6. If one of these
        // is undelivered the loop ends; otherwise all five are set aside in `done` and the next
        // batch starts past 6.
        Rows done;
        while (static_cast<long long>(rows.size()) >= limit) {
            const std::optional<Value> last = last_value(rows, cursor.column);
            if (!last) break;
            log_.log("Full batch: reading every row with '" + cursor.column + "' = '" + watermark_text(*last) + "'.");
            const Rows group = run(std::nullopt, CursorBounds::equal_to(*last));
            // The group's rows in the batch are the same rows: each goes once.
            rows = rows_without(std::move(rows), group, cursor.column);
            rows.insert(rows.end(), group.begin(), group.end());
            // A check given by the caller replaces the one against the record's own delivered
            // rows.
            if (undelivered ? undelivered(rows) : has_undelivered(rows, cursor)) break;
            append(done, std::move(rows));
            rows = run(limit, CursorBounds::past(*last));
        }
        append(done, std::move(rows));
        return done;
    }

    // Rows the cursor passes that the other columns' conditions keep out: they will
    // never be fetched, so each is named.
    void log_excluded(const Rows& rows, const CursorState& cursor) {
        // The last cursor value is the upper bound of the search, so a run without rows logs no
        // exclusions.
        const std::optional<Value> last = last_value(rows, cursor.column);
        if (!last || !has_other_filters(api_conf_)) return;
        const auto filters = api_conf_.find("last_run_filters");
        SilentLogger silent;
        const Statement statement = finish_statement(source_, dialect_, api_conf_, std::nullopt, silent,
                                                     CursorBounds::excluded_through(*last));
        // Queries the connection directly instead of through run(), which keeps this extra
        // statement and its row count out of the log.
        for (const Row& row : connection_.query(statement.run, statement.params, log_)) {
            std::string named;
            for (const auto& [column, value] : filters->items()) {
                // A filter column that the row lacks is shown with an empty value, as in
                // "Status='open', Region=''".
                const Value* found = column_value(row, column);
                named += (named.empty() ? "" : ", ") + column + "='" + (found ? text_form(*found) : "") + "'";
            }
            log_.log("Row excluded for good by the stored filters: " + named);
        }
    }

private:
    Connection& connection_;
    const Source& source_;
    Dialect dialect_;
    const config::Json& api_conf_;
    Logger& log_;
};

}  // namespace

std::unique_ptr<Connection> _connect(const config::Json& db_conf, Logger& log,
                                     const config::InstallationSettings& settings) {
    const config::Json plain = mlvutil::decrypt_dict(db_conf);
    const config::DatabaseConfig db = config::read_database_config(plain, config::Defaults::engine);
    const auto port = whole_number(db.port);
    // Logged before the type is looked at, so a SQL Server record with such a port gets the
    // message too.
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

Rows _fetch_rows(const config::Json& db_conf, const config::ApiConfig& stored, const config::Json& api_conf,
                 Logger& log, const config::InstallationSettings& settings, Date today,
                 const UndeliveredCheck& undelivered) {
    const Dialect dialect = dialect_of(db_conf);
    const Source source = choose_source(stored, dialect, today, log);
    const auto limit = row_limit(stored, log);
    const auto connection = _connect(db_conf, log, settings);
    try {
        const Statement statement = finish_statement(source, dialect, api_conf, limit, log);
        Fetch fetch(*connection, source, dialect, api_conf, log);
        Rows rows = fetch.run(statement);
        log_sample_id(rows, log);
        if (const auto cursor = read_cursor(api_conf)) {
            // The limit is dereferenced on the strength of `limited`: only a statement that really
            // carries the row limit can have been cut short by it.
            if (statement.limited) rows = fetch.complete(std::move(rows), *cursor, *limit, undelivered);
            fetch.log_excluded(rows, *cursor);
        }
        return rows;
    } catch (const std::exception& error) {
        log.log(std::string("Database Error: ") + error.what());
        throw;
    }
}

}  // namespace mlv::engine
