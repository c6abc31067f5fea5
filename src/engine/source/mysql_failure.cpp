/*
 * Formats the last error of a connection or of a prepared statement as a std::runtime_error
 * through one shared helper, failure.
 */
#include "engine/source/mysql_failure.h"

#include <string>

namespace mlv::engine {
namespace {

std::runtime_error failure(unsigned int number, const char* state, const char* message) {
    // An unknown table reads 1146 (42S02): followed by the server's message.
    return std::runtime_error(std::to_string(number) + " (" + state + "): " + message);
}

}  // namespace

std::runtime_error mysql_failure(MYSQL* connection) {
    return failure(mysql_errno(connection), mysql_sqlstate(connection), mysql_error(connection));
}

std::runtime_error mysql_failure(MYSQL_STMT* statement) {
    return failure(mysql_stmt_errno(statement), mysql_stmt_sqlstate(statement), mysql_stmt_error(statement));
}

}  // namespace mlv::engine
