#include "engine/source/odbc_handle.h"

#include <string>
#include <vector>

#include "engine/source/odbc_text.h"

namespace mlv::engine {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
        handle_ = SQL_NULL_HANDLE;
        throw std::runtime_error("ODBC: cannot allocate a handle");
    }
}

std::unique_ptr<OdbcHandle> odbc_environment() {
    auto environment = std::make_unique<OdbcHandle>(SQL_HANDLE_ENV, nullptr);
    environment->check(
        SQLSetEnvAttr(environment->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    return environment;
}

OdbcHandle::~OdbcHandle() { SQLFreeHandle(type_, handle_); }

std::runtime_error OdbcHandle::failure() const {
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(512);
        SQLSMALLINT length = 0;
        SQLRETURN status = SQLGetDiagRecW(type_, handle_, record, state, &native, message.data(),
                                          static_cast<SQLSMALLINT>(message.size()), &length);
        if (status == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
            message.resize(static_cast<std::size_t>(length) + 1);
            status = SQLGetDiagRecW(type_, handle_, record, state, &native, message.data(),
                                    static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(status)) {
            break;
        }
        if (!text.empty()) {
            text += "; ";
        }
        const std::size_t shown = std::min(static_cast<std::size_t>(length), message.size() - 1);
        text += "[" + to_utf8(state, 5) + "] " + to_utf8(message.data(), shown);
    }
    return std::runtime_error(text.empty() ? "ODBC call failed without a diagnostic" : text);
}

void OdbcHandle::check(SQLRETURN status) const {
    if (!SQL_SUCCEEDED(status)) {
        throw failure();
    }
}

}  // namespace mlv::engine
