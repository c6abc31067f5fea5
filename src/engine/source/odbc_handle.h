#pragma once
// The driver manager's basics: handles that free themselves, driver diagnostics as
// exceptions, and text between UTF-8 and its wide characters (UTF-16).

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mlv::engine {

static_assert(sizeof(SQLWCHAR) == 2, "the driver manager's wide characters are UTF-16 code units");

// Without a terminator; push_back(0) where a call needs one. Malformed UTF-8
// becomes U+FFFD.
std::vector<SQLWCHAR> to_wide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(const SQLWCHAR* text, std::size_t length);

class OdbcHandle {
public:
    // Allocates a handle of `type` under `parent` (nullptr for an environment).
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

    // The diagnostic records of the handle's last call: "[{state}] {message}".
    std::vector<std::string> diagnostics() const;

    // The handle's diagnostic records joined by "; ".
    std::runtime_error failure() const;

    // Throws failure() unless `status` is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
    void check(SQLRETURN status) const;

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// An environment handle for ODBC 3 (listing drivers, opening connections).
std::unique_ptr<OdbcHandle> odbc_environment();

}  // namespace mlv::engine
