#pragma once
// Connector/C errors as exceptions: "{errno} ({sqlstate}): {message}".

#include <mysql.h>

#include <stdexcept>

namespace mlv::engine {

std::runtime_error mysql_failure(MYSQL* connection);
std::runtime_error mysql_failure(MYSQL_STMT* statement);

}  // namespace mlv::engine
