#pragma once
// The SQL Server driver choices of the database tab, from the ODBC driver manager.

#include <string>
#include <vector>

#include <QStringList>

namespace mlv::editors {

// The driver offered when none is installed, and the record's default.
QString default_sql_server_driver();

// Names of all installed ODBC drivers, in the driver manager's order.
// Throws std::runtime_error when the driver manager cannot be asked.
std::vector<std::string> odbc_driver_names();

// "name" -> "{name}": blanks trimmed, braces added where missing.
QString normalize_driver(const QString& name);

// The names containing "SQL Server", normalised; the default alone when none does.
QStringList sql_server_driver_choices(const std::vector<std::string>& names);

}  // namespace mlv::editors
