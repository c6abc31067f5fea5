/*
 * Fetches a prepared statement's stored result and converts it row by row. read_mysql_rows takes
 * the column metadata, lets each Column choose a Kind and point its MYSQL_BIND at its own storage,
 * then fetches in a loop. Each fetch overwrites that storage, so value() copies it out before the
 * next one, and grow_truncated steps in between when a value did not fit. The caller must have
 * executed and stored the statement, and still owns it afterwards.
 */
#include "engine/source/mysql_result.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/source/mysql_failure.h"
#include "engine/source/single_precision.h"

namespace mlv::engine {
namespace {

constexpr unsigned int kBinaryCharset = 63;

enum class Kind { signed_whole, unsigned_whole, single, real, decimal, date, date_time, duration, text, bytes, null };

// Types without a case of their own, among them CHAR, TEXT, BLOB and ENUM, are decided by the
// collation: binary gives bytes, anything else text.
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

// One zero part is enough: 2024-00-15 becomes Null.
bool is_zero_date(const MYSQL_TIME& time) { return time.month == 0 || time.day == 0; }

Date date_of(const MYSQL_TIME& time) {
    return Date{static_cast<int>(time.year), static_cast<int>(time.month), static_cast<int>(time.day)};
}

TimeOfDay time_of(const MYSQL_TIME& time) {
    return TimeOfDay{static_cast<int>(time.hour), static_cast<int>(time.minute), static_cast<int>(time.second),
                     static_cast<int>(time.second_part)};
}

// Day 1 and hour 2 make 26 hours, which is 93,600 seconds or 93,600,000,000 microseconds; the
// casts keep the arithmetic in 64 bits, as that no longer fits 32.
Duration duration_of(const MYSQL_TIME& time) {
    const std::int64_t seconds = ((static_cast<std::int64_t>(time.day) * 24 + time.hour) * 60 + time.minute) * 60 +
                                 time.second;
    const std::int64_t microseconds = seconds * 1'000'000 + static_cast<std::int64_t>(time.second_part);
    return Duration{time.neg ? -microseconds : microseconds};
}

// One result column: where Connector/C writes its value, and how it becomes a Value.
struct Column {
    Kind kind = Kind::text;
    int scale = 0;
    std::int64_t whole = 0;
    float single = 0;
    double real = 0;
    MYSQL_TIME time{};
    std::vector<char> buffer;
    // Set by each fetch. Decimals, text and bytes take exactly this many bytes from the buffer, so
    // it must not exceed the buffer's size when value() runs.
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool truncated = 0;

    // The addresses handed out here stay in use until the last fetch, so neither the Column nor
    // its buffer may move without a new bind.
    void bind(const MYSQL_FIELD& field, MYSQL_BIND& bind) {
        kind = kind_of(field);
        scale = static_cast<int>(field.decimals);
        bind.is_null = &is_null;
        bind.length = &length;
        bind.error = &truncated;
        switch (kind) {
        case Kind::signed_whole:
        case Kind::unsigned_whole:
            // The client widens smaller integers, so one 64-bit target serves everything from
            // TINYINT to BIGINT.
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
            // The column's own type is kept, as the client fills a MYSQL_TIME for each of these
            // three kinds.
            bind.buffer_type = field.type;
            bind.buffer = &time;
            break;
        case Kind::decimal:
        case Kind::text:
        case Kind::bytes:
        case Kind::null:
            buffer.resize(field.max_length > 0 ? field.max_length : 1);
            bind.buffer_type = MYSQL_TYPE_BLOB;
            bind.buffer = buffer.data();
            bind.buffer_length = buffer.size();
            break;
        }
    }

    Value value() const {
        if (is_null) {
            return Null{};
        }
        switch (kind) {
        case Kind::signed_whole: return whole;
        case Kind::unsigned_whole: return static_cast<std::uint64_t>(whole);
        case Kind::single: return from_single_precision(single);
        case Kind::real: return real;
        case Kind::decimal: return Decimal{std::string(buffer.data(), length), scale};
        // Both branches are spelled as Value because the conditional operator needs one common
        // type.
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
        // With a 10-byte buffer, a value of 25 bytes is fetched again and one of 10 bytes is left
        // alone.
        if (!column.truncated || column.buffer.empty() || column.length <= column.buffer.size()) {
            continue;
        }
        column.buffer.resize(column.length);
        binds[i].buffer = column.buffer.data();
        binds[i].buffer_length = column.buffer.size();
        // Offset 0 reads the value from its start again, so the part already fetched need not be
        // kept.
        if (mysql_stmt_fetch_column(statement, &binds[i], static_cast<unsigned int>(i), 0) != 0) {
            throw mysql_failure(statement);
        }
        grown = true;
    }
    return grown;
}

}  // namespace

Rows read_mysql_rows(MYSQL_STMT* statement) {
    const std::unique_ptr<MYSQL_RES, FreeResult> metadata(mysql_stmt_result_metadata(statement));
    if (!metadata) {
        throw mysql_failure(statement);
    }
    const unsigned int count = mysql_num_fields(metadata.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
    std::vector<Column> columns(count);
    std::vector<MYSQL_BIND> binds(count);
    std::vector<std::string> names(count);
    for (unsigned int i = 0; i < count; ++i) {
        columns[i].bind(fields[i], binds[i]);
        names[i].assign(fields[i].name, fields[i].name_length);
    }
    // A result without columns has nothing to bind.
    if (count > 0 && mysql_stmt_bind_result(statement, binds.data()) != 0) {
        throw mysql_failure(statement);
    }

    Rows rows;
    rows.reserve(mysql_stmt_num_rows(statement));
    for (;;) {
        const int status = mysql_stmt_fetch(statement);
        if (status == MYSQL_NO_DATA) {
            break;
        }
        // 1 is the client's code for a failed fetch; the details are on the statement.
        if (status == 1) {
            throw mysql_failure(statement);
        }
        // The new bind is made only if a buffer grew, and serves the rows to come: the current
        // value was already completed by grow_truncated.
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

}  // namespace mlv::engine
