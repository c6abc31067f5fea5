#include "editors/odbc_drivers.h"

#include <array>
#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sql.h>
#include <sqlext.h>

#include "editors/form_text.h"

namespace mlv::editors {
namespace {

struct EnvFree {
    void operator()(SQLHENV env) const { SQLFreeHandle(SQL_HANDLE_ENV, env); }
};
using EnvHandle = std::unique_ptr<std::remove_pointer_t<SQLHENV>, EnvFree>;

EnvHandle allocate_env() {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        throw std::runtime_error("cannot allocate an ODBC environment");
    }
    EnvHandle owned(env);
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        throw std::runtime_error("cannot select ODBC version 3");
    }
    return owned;
}

}  // namespace

QString default_sql_server_driver() {
    return QStringLiteral("{ODBC Driver 17 for SQL Server}");
}

std::vector<std::string> odbc_driver_names() {
    const EnvHandle env = allocate_env();
    std::vector<std::string> names;
    std::array<SQLCHAR, 512> description{};
    std::array<SQLCHAR, 2048> attributes{};
    SQLSMALLINT description_length = 0;
    SQLSMALLINT attributes_length = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDrivers(env.get(), direction, description.data(), description.size(),
                                        &description_length, attributes.data(), attributes.size(),
                                        &attributes_length);
        if (rc == SQL_NO_DATA) {
            return names;
        }
        if (!SQL_SUCCEEDED(rc)) {
            throw std::runtime_error("the ODBC driver manager did not list its drivers");
        }
        names.emplace_back(reinterpret_cast<const char*>(description.data()));
        direction = SQL_FETCH_NEXT;
    }
}

QString normalize_driver(const QString& name) {
    QString driver = name.trimmed();
    if (!driver.startsWith(u'{')) {
        driver.prepend(u'{');
    }
    if (!driver.endsWith(u'}')) {
        driver.append(u'}');
    }
    return driver;
}

QStringList sql_server_driver_choices(const std::vector<std::string>& names) {
    QStringList choices;
    for (const std::string& name : names) {
        const QString text = to_qstring(name);
        if (text.contains(QStringLiteral("SQL Server"), Qt::CaseSensitive)) {
            choices << normalize_driver(text);
        }
    }
    if (choices.isEmpty()) {
        choices << default_sql_server_driver();
    }
    return choices;
}

}  // namespace mlv::editors
