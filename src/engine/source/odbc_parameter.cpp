/*
 * Turns one engine value into the C type, SQL type, sizes and storage that an ODBC parameter
 * binding asks for. bound_parameter picks the types and fills just the member that matches; buffer
 * and buffer_length then choose that member again by c_type, so the two must stay in step. The
 * pointer from buffer leads into the object, which therefore has to stay in place, unchanged,
 * until the statement has executed.
 */
#include "engine/source/odbc_parameter.h"

#include <variant>

#include "engine/source/odbc_text.h"
#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

// YYYY-MM-DD HH:MM:SS.ffffff
constexpr SQLULEN timestamp_characters = 26;
constexpr SQLSMALLINT timestamp_digits = 6;
constexpr SQLULEN date_characters = 10;

}  // namespace

// Take the pointer after any copy or move of the object: the date structs, and short byte strings,
// live inside it.
SQLPOINTER BoundParameter::buffer() {
    switch (c_type) {
    case SQL_C_BINARY: return bytes.data();
    case SQL_C_TYPE_TIMESTAMP: return &timestamp;
    case SQL_C_TYPE_DATE: return &date;
    default: return text.data();
    }
}

SQLLEN BoundParameter::buffer_length() const {
    switch (c_type) {
    case SQL_C_BINARY: return static_cast<SQLLEN>(bytes.size());
    case SQL_C_TYPE_TIMESTAMP: return sizeof timestamp;
    case SQL_C_TYPE_DATE: return sizeof date;
    // In bytes and including the terminator, unlike length: "ab" has a length of 4 and a buffer of
    // 6.
    default: return static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
    }
}

BoundParameter bound_parameter(const Value& value) {
    BoundParameter parameter;
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        parameter.c_type = SQL_C_BINARY;
        parameter.sql_type = SQL_VARBINARY;
        parameter.bytes = bytes->data;
        // Empty data still declares a column size of 1, because drivers can reject 0 as an invalid
        // precision; length carries the real 0.
        parameter.size = bytes->data.empty() ? 1 : bytes->data.size();
        parameter.length = static_cast<SQLLEN>(bytes->data.size());
    } else if (const auto* date_time = std::get_if<DateTime>(&value)) {
        parameter.c_type = SQL_C_TYPE_TIMESTAMP;
        parameter.sql_type = SQL_TYPE_TIMESTAMP;
        parameter.size = timestamp_characters;
        parameter.digits = timestamp_digits;
        // ODBC counts the fraction in nanoseconds, so 123456 microseconds become 123456000.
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
        parameter.length = static_cast<SQLLEN>(parameter.text.size() * sizeof(SQLWCHAR));
        parameter.size = parameter.text.empty() ? 1 : parameter.text.size();
        // Added after length and size are taken, so the terminator is not sent as part of the
        // value.
        parameter.text.push_back(0);
    }
    return parameter;
}

}  // namespace mlv::engine
