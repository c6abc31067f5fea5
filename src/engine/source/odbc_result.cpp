/*
 * Reads the result of an executed statement row by row into engine values. Each column is
 * described once, before the first fetch, and its kind then decides for every row which C type is
 * requested and how the answer is converted. Fixed-size kinds arrive in one call, while text,
 * binary, decimal and time values are collected in pieces. Columns are read once each and in
 * ascending order, which is what ODBC guarantees to work for SQLGetData. Any failed call throws
 * through the statement's check.
 */
#include "engine/source/odbc_result.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/source/column_values.h"

namespace mlv::engine {
namespace {

// SQL Server's TIME(n) column type, which its drivers report beside the standard ones.
constexpr SQLSMALLINT kSqlServerTime = -154;

// How a column is fetched and converted; several SQL types share one kind. A new kind needs a case
// in both kind_of and read_value.
enum class Kind { boolean, signed_whole, unsigned_whole, single, real, decimal, date, date_time, time, bytes, text };

struct Column {
    std::string name;
    Kind kind = Kind::text;
    // Decimal digits as the driver describes them, 2 for DECIMAL(10,2); only the decimal kind uses
    // it.
    int scale = 0;
};

Kind kind_of(SQLSMALLINT type, bool is_unsigned) {
    switch (type) {
    case SQL_BIT: return Kind::boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: return Kind::signed_whole;
    // Only this width needs the sign: the smaller whole types fit a signed 64-bit value either
    // way.
    case SQL_BIGINT: return is_unsigned ? Kind::unsigned_whole : Kind::signed_whole;
    case SQL_REAL: return Kind::single;
    case SQL_FLOAT:
    case SQL_DOUBLE: return Kind::real;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return Kind::decimal;
    case SQL_TYPE_DATE:
    case SQL_DATE: return Kind::date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return Kind::date_time;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlServerTime: return Kind::time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return Kind::bytes;
    // Character types land here along with any type not listed, which the driver is then asked to
    // convert to wide text.
    default: return Kind::text;
    }
}

Column describe(const OdbcHandle& statement, SQLUSMALLINT number) {
    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT name_length = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    for (;;) {
        statement.check(SQLDescribeColW(statement.get(), number, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                        &name_length, &type, &size, &digits, &nullable));
        // The length excludes the terminator, so a name fits only when it is strictly shorter than
        // the buffer. A name of 300 characters fails at 256 and is described again with room for
        // 301.
        if (static_cast<std::size_t>(name_length) < name.size()) {
            break;
        }
        name.resize(static_cast<std::size_t>(name_length) + 1);
    }
    SQLLEN is_unsigned = SQL_FALSE;
    if (type == SQL_BIGINT) {
        statement.check(
            SQLColAttributeW(statement.get(), number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &is_unsigned));
    }
    return Column{to_utf8(name.data(), static_cast<std::size_t>(name_length)), kind_of(type, is_unsigned == SQL_TRUE),
                  digits};
}

// A fixed-size value; nullopt for NULL.
template <typename T>
std::optional<T> fixed(const OdbcHandle& statement, SQLUSMALLINT number, SQLSMALLINT c_type) {
    // T must be exactly the C type that c_type names: for fixed-size types the driver ignores the
    // buffer length and writes the whole type.
    T value{};
    SQLLEN indicator = 0;
    statement.check(SQLGetData(statement.get(), number, c_type, &value, sizeof value, &indicator));
    if (indicator == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return value;
}

// A value of any length, read in pieces; nullopt for NULL. `terminator` is the size
// of the terminator the driver writes after each piece of text.
std::optional<std::string> variable(const OdbcHandle& statement, SQLUSMALLINT number, SQLSMALLINT c_type,
                                    std::size_t terminator) {
    std::string data;
    std::vector<char> piece(8192);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN status = SQLGetData(statement.get(), number, c_type, piece.data(),
                                            static_cast<SQLLEN>(piece.size()), &indicator);
        // Reached when an earlier piece already held the rest but came with SQL_SUCCESS_WITH_INFO,
        // so the loop asked once more.
        if (status == SQL_NO_DATA) {
            return data;
        }
        statement.check(status);
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        // The terminator takes up part of each piece and must not end up in the data. For wide
        // text the room is 8190 bytes, an even number, so no piece ends inside a code unit.
        const std::size_t room = piece.size() - terminator;
        // The indicator is what was left before this call, not what was written. With 20000 bytes
        // of narrow text, the first call delivers 8191 and the next piece grows to 20000 - 8191 +
        // 1 = 11810, which takes the remaining 11809 and the terminator.
        const bool more = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room;
        data.append(piece.data(), more ? room : static_cast<std::size_t>(indicator));
        // Plain success marks the last piece. An empty value ends here at once with an empty
        // string, which stays distinct from NULL.
        if (status == SQL_SUCCESS) {
            return data;
        }
        // Drivers may convert all that is left on every call: a value of many
        // megabytes is taken in one more piece, or in pieces that double.
        const std::size_t wanted = indicator == SQL_NO_TOTAL ? 2 * piece.size()
                                                             : static_cast<std::size_t>(indicator) - room + terminator;
        piece.resize(std::max(piece.size(), wanted));
    }
}

std::optional<std::string> wide_text(const OdbcHandle& statement, SQLUSMALLINT number) {
    const auto data = variable(statement, number, SQL_C_WCHAR, sizeof(SQLWCHAR));
    if (!data) {
        return std::nullopt;
    }
    // Decoding waits until all pieces are joined, so a surrogate pair split between two of them is
    // still whole. The copy gives the units proper alignment, which a char buffer does not
    // promise.
    std::vector<SQLWCHAR> units(data->size() / sizeof(SQLWCHAR));
    std::memcpy(units.data(), data->data(), units.size() * sizeof(SQLWCHAR));
    return to_utf8(units.data(), units.size());
}

Date date_of(const SQL_DATE_STRUCT& date) { return Date{date.year, date.month, date.day}; }

// Calls make only for a value that is present, so the conversions in read_value need no NULL case.
template <typename T, typename Make>
Value or_null(const std::optional<T>& value, Make make) {
    return value ? make(*value) : Value{Null{}};
}

// Call once per column and row: after a value has been read to its end, ODBC answers a second read
// with SQL_NO_DATA.
Value read_value(const OdbcHandle& statement, SQLUSMALLINT number, const Column& column) {
    switch (column.kind) {
    case Kind::boolean:
        return or_null(fixed<unsigned char>(statement, number, SQL_C_BIT),
                       [](unsigned char bit) { return Value{bit != 0}; });
    case Kind::signed_whole:
        return or_null(fixed<std::int64_t>(statement, number, SQL_C_SBIGINT),
                       [](std::int64_t whole) { return Value{whole}; });
    case Kind::unsigned_whole:
        return or_null(fixed<std::uint64_t>(statement, number, SQL_C_UBIGINT),
                       [](std::uint64_t whole) { return Value{whole}; });
    case Kind::single:
        return or_null(fixed<float>(statement, number, SQL_C_FLOAT),
                       [](float single) { return Value{from_single_precision(single)}; });
    case Kind::real:
        return or_null(fixed<double>(statement, number, SQL_C_DOUBLE), [](double real) { return Value{real}; });
    case Kind::decimal:
        // Fetched as characters so that the digits do not pass through a binary floating-point
        // type.
        return or_null(variable(statement, number, SQL_C_CHAR, 1),
                       [&](const std::string& text) { return Value{decimal_from_text(text, column.scale)}; });
    case Kind::date:
        return or_null(fixed<SQL_DATE_STRUCT>(statement, number, SQL_C_TYPE_DATE),
                       [](const SQL_DATE_STRUCT& date) { return Value{date_of(date)}; });
    case Kind::date_time:
        return or_null(fixed<SQL_TIMESTAMP_STRUCT>(statement, number, SQL_C_TYPE_TIMESTAMP),
                       [](const SQL_TIMESTAMP_STRUCT& stamp) {
                           // The fraction is in nanoseconds and is cut, not rounded, to
                           // microseconds: 123456700 becomes 123456.
                           return Value{DateTime{Date{stamp.year, stamp.month, stamp.day},
                                                 TimeOfDay{stamp.hour, stamp.minute, stamp.second,
                                                           static_cast<int>(stamp.fraction / 1000)}}};
                       });
    case Kind::time:
        // Taken as text because ODBC's standard time struct has no field for fractions of a
        // second.
        return or_null(variable(statement, number, SQL_C_CHAR, 1),
                       [](const std::string& text) { return time_from_text(text); });
    case Kind::bytes:
        return or_null(variable(statement, number, SQL_C_BINARY, 0),
                       [](const std::string& data) { return Value{Bytes{data}}; });
    case Kind::text:
        return or_null(wide_text(statement, number), [](const std::string& text) { return Value{Text{text}}; });
    }
    return Null{};
}

}  // namespace

Rows read_odbc_rows(const OdbcHandle& statement, std::vector<std::string>& warnings) {
    SQLSMALLINT count = 0;
    statement.check(SQLNumResultCols(statement.get(), &count));
    // No columns means the statement was not a query. A query that matches nothing has columns and
    // returns empty Rows instead.
    if (count == 0) {
        throw std::runtime_error("No result set to fetch from.");
    }
    std::vector<Column> columns;
    for (SQLUSMALLINT number = 1; number <= count; ++number) {
        columns.push_back(describe(statement, number));
    }
    Rows rows;
    for (;;) {
        const SQLRETURN status = SQLFetch(statement.get());
        if (status == SQL_NO_DATA) {
            break;
        }
        statement.check(status);
        if (status == SQL_SUCCESS_WITH_INFO) {
            // Has to happen before the columns are read, since the next call on the statement
            // discards these records.
            const std::vector<std::string> notes = statement.diagnostics();
            warnings.insert(warnings.end(), notes.begin(), notes.end());
        }
        Row row;
        row.reserve(columns.size());
        for (SQLUSMALLINT number = 1; number <= count; ++number) {
            // ODBC numbers columns from 1, the vector from 0.
            const Column& column = columns[number - 1];
            row.emplace_back(column.name, read_value(statement, number, column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace mlv::engine
