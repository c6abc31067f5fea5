#pragma once
// The database types' defaults that the stored records, the connections and the
// database tab share.

#include <string_view>

namespace mlv::config {

inline constexpr int mysql_default_port = 3306;
inline constexpr int sql_server_default_port = 1433;
inline constexpr std::string_view default_sql_server_driver = "{ODBC Driver 17 for SQL Server}";

}  // namespace mlv::config
