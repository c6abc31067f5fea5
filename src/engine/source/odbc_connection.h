#pragma once
// Databases reached through the ODBC driver manager (SQL Server in production).

#include <memory>
#include <string>

#include "engine/source/connection.h"

namespace mlv::engine {

// Connects with the connection string as given, without prompting. Throws
// std::runtime_error with the driver's diagnostics.
std::unique_ptr<Connection> open_odbc(const std::string& connection_string, const Timeouts& timeouts);

}  // namespace mlv::engine
