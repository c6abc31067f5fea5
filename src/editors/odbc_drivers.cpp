/*
 * Asks the ODBC driver manager for the installed drivers and turns the names into choices in
 * braces, as a connection string takes them. odbc_driver_names does the asking;
 * sql_server_driver_choices works on a plain list of names and so needs no driver manager.
 */
#include "editors/odbc_drivers.h"

#include <array>
#include <stdexcept>

#include "config/database_defaults.h"
#include "editors/form_text.h"
#include "engine/source/odbc_handle.h"

namespace mlv::editors {

QString default_sql_server_driver() { return to_qstring(std::string(config::default_sql_server_driver)); }

std::vector<std::string> odbc_driver_names() {
    const auto env = engine::odbc_environment();
    std::vector<std::string> names;
    std::array<SQLCHAR, 512> description{};
    std::array<SQLCHAR, 2048> attributes{};
    SQLSMALLINT description_length = 0;
    SQLSMALLINT attributes_length = 0;
    // The first call must fetch first and the later ones next; staying on SQL_FETCH_FIRST would
    // return the same driver for ever.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDrivers(env->get(), direction, description.data(), description.size(),
                                        &description_length, attributes.data(), attributes.size(), &attributes_length);
        if (rc == SQL_NO_DATA) {
            return names;
        }
        // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so a driver whose attributes do not
        // fit the buffer is still listed.
        if (!SQL_SUCCEEDED(rc)) {
            throw std::runtime_error("the ODBC driver manager did not list its drivers");
        }
        names.emplace_back(reinterpret_cast<const char*>(description.data()));
        direction = SQL_FETCH_NEXT;
    }
}

QString normalize_driver(const QString& name) {
    QString driver = name.trimmed();
    // Each brace is checked by itself, so a name that has both stays as it is, and an empty name
    // becomes "{}".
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
