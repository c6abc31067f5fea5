#pragma once
// One value bound to an ODBC statement marker: bytes as binary, dates and date-times
// as typed values (the server compares them without converting text), anything else
// as wide text.

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "engine/values/value.h"

namespace mlv::engine {

struct BoundParameter {
    SQLSMALLINT c_type = SQL_C_WCHAR;
    SQLSMALLINT sql_type = SQL_WVARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::vector<SQLWCHAR> text;
    std::string bytes;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQL_DATE_STRUCT date{};
    SQLLEN length = 0;

    SQLPOINTER buffer();
    SQLLEN buffer_length() const;
};

BoundParameter bound_parameter(const Value& value);

}  // namespace mlv::engine
