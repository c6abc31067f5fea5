/*
 * Runs prepared statements through Connector/C and turns their results into Rows. open_mysql sets
 * the options, connects and switches autocommit off; query() then prepares, binds, executes and
 * stores the whole result before reading it. For reading, a bind array points into one Column per
 * result column, which converts what was written there after every fetch. Warnings come last, over
 * the same connection, and can still turn a finished read into an error. The handles sit in
 * unique_ptr types, so an exception closes whatever was open.
 */
#include "engine/source/mysql_connection.h"

#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/source/column_values.h"
#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

// Connector/C errors as exceptions: "{errno} ({sqlstate}): {message}".
std::runtime_error failure(unsigned int number, const char* state, const char* message) {
    return std::runtime_error(std::to_string(number) + " (" + state + "): " + message);
}

std::runtime_error mysql_failure(MYSQL* connection) {
    return failure(mysql_errno(connection), mysql_sqlstate(connection), mysql_error(connection));
}

// Statement calls leave their error on the statement handle, so it is read from there and not from
// the connection.
std::runtime_error mysql_failure(MYSQL_STMT* statement) {
    return failure(mysql_stmt_errno(statement), mysql_stmt_sqlstate(statement), mysql_stmt_error(statement));
}

constexpr unsigned int kBinaryCharset = 63;

// Groups the server's column types by how they are fetched and which Value they become. `single`
// is kept apart from `real` because a FLOAT goes through from_single_precision.
enum class Kind { signed_whole, unsigned_whole, single, real, decimal, date, date_time, duration, text, bytes, null };

// TEXT and BLOB columns share their type codes, as do CHAR and BINARY, so for the remaining types
// the character set decides between text and bytes.
Kind kind_of(const MYSQL_FIELD& field) {
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR: return (field.flags & UNSIGNED_FLAG) != 0 ? Kind::unsigned_whole : Kind::signed_whole;
    case MYSQL_TYPE_FLOAT: return Kind::single;
    case MYSQL_TYPE_DOUBLE: return Kind::real;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return Kind::decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return Kind::date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return Kind::date_time;
    case MYSQL_TYPE_TIME: return Kind::duration;
    case MYSQL_TYPE_NULL: return Kind::null;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY: return Kind::bytes;
    default: return field.charsetnr == kBinaryCharset ? Kind::bytes : Kind::text;
    }
}

// True for 0000-00-00 and also for partial dates such as 2024-05-00, which are no calendar days;
// value() turns both into Null.
bool is_zero_date(const MYSQL_TIME& time) { return time.month == 0 || time.day == 0; }

Date date_of(const MYSQL_TIME& time) {
    return Date{static_cast<int>(time.year), static_cast<int>(time.month), static_cast<int>(time.day)};
}

TimeOfDay time_of(const MYSQL_TIME& time) {
    return TimeOfDay{static_cast<int>(time.hour), static_cast<int>(time.minute), static_cast<int>(time.second),
                     static_cast<int>(time.second_part)};
}

// Folds days into hours and applies the sign last. For a negative time of 1 day, 2 hours and 30
// minutes: (26 * 60 + 30) * 60 = 95400 seconds, so -95400000000 microseconds. The cast comes
// before the multiplications because such results do not fit in 32 bits.
Duration duration_of(const MYSQL_TIME& time) {
    const std::int64_t seconds = ((static_cast<std::int64_t>(time.day) * 24 + time.hour) * 60 + time.minute) * 60 +
                                 time.second;
    const std::int64_t microseconds = seconds * 1'000'000 + static_cast<std::int64_t>(time.second_part);
    return Duration{time.neg ? -microseconds : microseconds};
}

// One result column: where Connector/C writes its value, and how it becomes a Value.
struct Column {
    // The bind array keeps pointers to the members below, so a Column must not move between bind()
    // and the last fetch.
    Kind kind = Kind::text;
    int scale = 0;
    // Holds signed and unsigned numbers alike, as the same 64 bits: 18446744073709551615 sits here
    // as -1 until value() casts it back.
    std::int64_t whole = 0;
    float single = 0;
    double real = 0;
    MYSQL_TIME time{};
    std::vector<char> buffer;
    // The full length of the current value, which can exceed the buffer when the value was cut;
    // grow_truncated relies on that.
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool truncated = 0;

    // Points Connector/C at the member that suits the column's kind and leaves the conversion to
    // it: every whole-number type, from TINY to LONGLONG, arrives as 64 bits. Must run before
    // mysql_stmt_bind_result.
    void bind(const MYSQL_FIELD& field, MYSQL_BIND& bind) {
        kind = kind_of(field);
        scale = static_cast<int>(field.decimals);
        bind.is_null = &is_null;
        bind.length = &length;
        bind.error = &truncated;
        switch (kind) {
        case Kind::signed_whole:
        case Kind::unsigned_whole:
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &whole;
            bind.is_unsigned = kind == Kind::unsigned_whole;
            break;
        case Kind::single:
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            bind.buffer = &single;
            break;
        case Kind::real:
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &real;
            break;
        case Kind::date:
        case Kind::date_time:
        case Kind::duration:
            // Keeps the column's own type, since date, date-time and time all arrive in a
            // MYSQL_TIME and differ only in the fields that count.
            bind.buffer_type = field.type;
            bind.buffer = &time;
            break;
        case Kind::decimal:
        case Kind::text:
        case Kind::bytes:
        case Kind::null:
            // max_length is the longest value in the stored result, so one buffer serves all rows.
            // It is 0 when the column holds only empty or NULL values; one byte is then allocated,
            // because grow_truncated takes an empty buffer as a sign of a fixed-size column.
            buffer.resize(field.max_length > 0 ? field.max_length : 1);
            bind.buffer_type = MYSQL_TYPE_BLOB;
            bind.buffer = buffer.data();
            bind.buffer_length = buffer.size();
            break;
        }
    }

    Value value() const {
        // Checked first because a NULL leaves the buffers untouched, and they may still hold the
        // previous row's value.
        if (is_null) {
            return Null{};
        }
        switch (kind) {
        case Kind::signed_whole: return whole;
        case Kind::unsigned_whole: return static_cast<std::uint64_t>(whole);
        case Kind::single: return from_single_precision(single);
        case Kind::real: return real;
        // The fetched length marks the end, not a terminating zero: the buffer can be longer than
        // this row's value and hold remains of an earlier one.
        case Kind::decimal: return Decimal{std::string(buffer.data(), length), scale};
        case Kind::date: return is_zero_date(time) ? Value{Null{}} : Value{date_of(time)};
        case Kind::date_time: return is_zero_date(time) ? Value{Null{}} : Value{DateTime{date_of(time), time_of(time)}};
        case Kind::duration: return duration_of(time);
        case Kind::text: return Text{std::string(buffer.data(), length)};
        case Kind::bytes: return Bytes{std::string(buffer.data(), length)};
        case Kind::null: return Null{};
        }
        return Null{};
    }
};

struct FreeResult {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

// A value longer than its buffer (the stored maximum should prevent this) is
// fetched again into a buffer of its size, which later rows then share.
bool grow_truncated(MYSQL_STMT* statement, std::vector<Column>& columns, std::vector<MYSQL_BIND>& binds) {
    bool grown = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& column = columns[i];
        // Skips columns that were not cut, fixed-size kinds, which have no buffer, and values that
        // already fit.
        if (!column.truncated || column.buffer.empty() || column.length <= column.buffer.size()) {
            continue;
        }
        column.buffer.resize(column.length);
        // Resizing may move the storage, so the bind entry has to be pointed at the new address
        // before the value is fetched again, from offset 0.
        binds[i].buffer = column.buffer.data();
        binds[i].buffer_length = column.buffer.size();
        if (mysql_stmt_fetch_column(statement, &binds[i], static_cast<unsigned int>(i), 0) != 0) {
            throw mysql_failure(statement);
        }
        grown = true;
    }
    return grown;
}

// Every row of the statement's stored result, each value of its column's kind.
// Expects STMT_ATTR_UPDATE_MAX_LENGTH to have been set before storing.
Rows read_mysql_rows(MYSQL_STMT* statement) {
    // Owns the field array read below, so it has to live until the columns are bound; the names
    // are copied out.
    const std::unique_ptr<MYSQL_RES, FreeResult> metadata(mysql_stmt_result_metadata(statement));
    if (!metadata) {
        throw mysql_failure(statement);
    }
    const unsigned int count = mysql_num_fields(metadata.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
    // Sized once and never grown, which keeps the addresses handed out by bind() valid for the
    // whole read.
    std::vector<Column> columns(count);
    std::vector<MYSQL_BIND> binds(count);
    std::vector<std::string> names(count);
    for (unsigned int i = 0; i < count; ++i) {
        columns[i].bind(fields[i], binds[i]);
        names[i].assign(fields[i].name, fields[i].name_length);
    }
    if (count > 0 && mysql_stmt_bind_result(statement, binds.data()) != 0) {
        throw mysql_failure(statement);
    }

    Rows rows;
    rows.reserve(mysql_stmt_num_rows(statement));
    for (;;) {
        // 0 means a complete row and 1 an error; the end of the rows and a cut value have codes of
        // their own.
        const int status = mysql_stmt_fetch(statement);
        if (status == MYSQL_NO_DATA) {
            break;
        }
        if (status == 1) {
            throw mysql_failure(statement);
        }
        // The statement works on its own copy of the bind array, so enlarged buffers count for
        // later rows only after binding again. That is done only when grow_truncated reports a
        // change; the current row is already complete by then.
        if (status == MYSQL_DATA_TRUNCATED && grow_truncated(statement, columns, binds) &&
            mysql_stmt_bind_result(statement, binds.data()) != 0) {
            throw mysql_failure(statement);
        }
        Row row;
        row.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            row.emplace_back(names[i], columns[i].value());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Warnings that say a value of the rows is not the one the statement computed: the
// server sent NULL or a cut value in its place. Delivering it would lose the value
// for good, as the watermark moves past its row.
constexpr unsigned int replaced_value_warnings[] = {
    1260,  // a GROUP_CONCAT result cut at group_concat_max_len
    1301,  // a function's result larger than max_allowed_packet, sent as NULL
    1441,  // a date-time function's result out of range, sent as NULL
};

bool replaces_a_value(unsigned int code) {
    return std::find(std::begin(replaced_value_warnings), std::end(replaced_value_warnings), code) !=
           std::end(replaced_value_warnings);
}

// Uses the reported length, so zero bytes inside a value survive, and gives an empty text for
// NULL.
std::string column_text(MYSQL_ROW row, const unsigned long* lengths, unsigned int column) {
    return row[column] != nullptr ? std::string(row[column], lengths[column]) : std::string();
}

// The statement's warnings, read on its connection once its rows are stored: each
// "{code} ({level}): {message}" logged, and a replaced value an error.
void check_warnings(MYSQL* connection, MYSQL_STMT* statement, Logger& log) {
    const int count = mysql_stmt_warning_count(statement);
    if (count <= 0) {
        return;
    }
    // Works only because the result was stored: with rows still waiting on the connection,
    // Connector/C would refuse another command as out of sync.
    if (mysql_query(connection, "SHOW WARNINGS") != 0) {
        throw mysql_failure(connection);
    }
    const std::unique_ptr<MYSQL_RES, FreeResult> result(mysql_store_result(connection));
    if (!result) {
        throw mysql_failure(connection);
    }
    std::vector<std::string> warnings;
    std::optional<std::string> replaced;
    // Level, Code, Message
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        const std::string code = column_text(row, lengths, 1);
        warnings.push_back(code + " (" + column_text(row, lengths, 0) + "): " + column_text(row, lengths, 2));
        // Keeps the first replaced value for the error but goes on reading, so that the warnings
        // are logged before the exception is thrown.
        if (!replaced && replaces_a_value(static_cast<unsigned int>(std::strtoul(code.c_str(), nullptr, 10)))) {
            replaced = warnings.back();
        }
    }
    // The server lists the first max_error_count warnings only.
    log_warnings(warnings, static_cast<std::size_t>(count), log);
    if (replaced) {
        throw std::runtime_error("The server replaced a value it could not return: " + *replaced);
    }
}

struct CloseConnection {
    void operator()(MYSQL* connection) const { mysql_close(connection); }
};
struct CloseStatement {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

using ConnectionHandle = std::unique_ptr<MYSQL, CloseConnection>;
using StatementHandle = std::unique_ptr<MYSQL_STMT, CloseStatement>;

// Owns the connection. A query prepares and closes a statement of its own, so what lasts between
// calls is the connection with its open transaction.
class MySqlConnection final : public Connection {
public:
    explicit MySqlConnection(ConnectionHandle handle) : handle_(std::move(handle)) {}

    Rows query(const std::string& sql, const std::vector<Value>& params, Logger& log) override {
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
        // Needed for correctness, not just speed: the bind entries point into these strings. A
        // reallocation would move them, and a short string keeps its characters inside the object,
        // so the earlier pointers would dangle.
        texts.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            // Bytes go as a blob, so that the server compares them byte for byte.
            const auto* bytes = std::get_if<Bytes>(&params[i]);
            texts.push_back(bytes != nullptr ? bytes->data : text_form(params[i]));
            lengths[i] = texts[i].size();
            binds[i].buffer_type = bytes != nullptr ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            binds[i].buffer = texts[i].data();
            binds[i].buffer_length = lengths[i];
            // The client reads the length through this pointer when executing, so `lengths`, like
            // `texts`, has to stay in place until then.
            binds[i].length = &lengths[i];
        }
        if (!params.empty() && mysql_stmt_bind_param(statement.get(), binds.data()) != 0) {
            throw mysql_failure(statement.get());
        }
        // Has to be set before the result is stored, as max_length is worked out during storing.
        // Without it max_length stays 0, buffers start at one byte and longer values are fetched
        // twice.
        const my_bool update_max_length = 1;
        mysql_stmt_attr_set(statement.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
        if (mysql_stmt_execute(statement.get()) != 0) {
            throw mysql_failure(statement.get());
        }
        // A statement such as an UPDATE has already run at this point; its change stays
        // uncommitted and goes when the connection closes.
        if (mysql_stmt_field_count(statement.get()) == 0) {
            throw std::runtime_error("No result set to fetch from.");
        }
        // Brings all rows to the client at once. This provides the row count and the longest
        // lengths that read_mysql_rows uses, and frees the connection for SHOW WARNINGS, at the
        // cost of holding the whole result in memory.
        if (mysql_stmt_store_result(statement.get()) != 0) {
            throw mysql_failure(statement.get());
        }
        Rows rows = read_mysql_rows(statement.get());
        // Throws if a value was replaced, and the rows just read are then dropped instead of
        // returned.
        check_warnings(handle_.get(), statement.get(), log);
        return rows;
    }

private:
    ConnectionHandle handle_;
};

// Zero or a negative number sets nothing, which leaves the client's own default in force.
void set_seconds(MYSQL* connection, mysql_option option, int seconds) {
    if (seconds > 0) {
        const unsigned int value = static_cast<unsigned int>(seconds);
        mysql_options(connection, option, &value);
    }
}

}  // namespace

std::unique_ptr<Connection> open_mysql(const MySqlTarget& target, const Timeouts& timeouts) {
    // Once per process, by a static's initialisation rather than std::call_once: where the
    // C++ runtime is a DLL (the window's library on Windows), mingw-w64's call_once calls
    // through a thread-local pointer that the DLL does not share, a null one.
    [[maybe_unused]] static const bool library_ready = [] {
        mysql_library_init(0, nullptr, nullptr);
        return true;
    }();

    ConnectionHandle handle(mysql_init(nullptr));
    if (!handle) {
        throw std::runtime_error("MySQL client: out of memory");
    }
    MYSQL* connection = handle.get();
    // Options take effect only between mysql_init and mysql_real_connect, so all of them are set
    // before connecting.
    set_seconds(connection, MYSQL_OPT_CONNECT_TIMEOUT, timeouts.connect_seconds);
    set_seconds(connection, MYSQL_OPT_READ_TIMEOUT, timeouts.query_seconds);
    set_seconds(connection, MYSQL_OPT_WRITE_TIMEOUT, timeouts.query_seconds);
    mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The configured host and port, also for "localhost" (the client would
    // otherwise switch to its default local socket and ignore the port).
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);
    // Enforcing makes the connection fail rather than go on unencrypted, and verifying checks the
    // server's certificate, against the given CA file if there is one. Without require_tls none of
    // these options is touched.
    if (target.require_tls) {
        const my_bool on = 1;
        mysql_options(connection, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(connection, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        if (!target.tls_ca_file.empty()) {
            mysql_options(connection, MYSQL_OPT_SSL_CA, target.tls_ca_file.c_str());
        }
    }

    // A null pointer connects without a default database.
    const char* database = target.database.empty() ? nullptr : target.database.c_str();
    if (mysql_real_connect(connection, target.host.c_str(), target.user.c_str(), target.password.c_str(), database,
                           target.port, nullptr, 0) == nullptr) {
        // The message is read while the handle is still open; unwinding closes it afterwards.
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
