#pragma once
// ODBC handles that free themselves, and driver diagnostics as exceptions.

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <stdexcept>

namespace mlv::engine {

class OdbcHandle {
public:
    // Allocates a handle of `type` under `parent` (nullptr for an environment).
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

    // The handle's diagnostic records: "[{state}] {message}", joined by "; ".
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
