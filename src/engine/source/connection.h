#pragma once
// One open database connection of either kind, as the row source uses it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/logger.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct Timeouts {
    int connect_seconds = 15;
    int query_seconds = 600;
};

class Connection {
public:
    virtual ~Connection() = default;

    // Runs one statement whose placeholders are written ?, with the values bound to
    // them in order (bytes as bytes, dates and date-times as typed values where the
    // client has them, everything else as its text form), and returns every row. The
    // server's warnings about the statement are logged (see log_warnings). Throws
    // std::runtime_error with the client's message on failure, when the statement
    // returns no result set, and (MySQL) when a warning says the server put another
    // value in place of one the statement computed.
    // Nothing is committed: the destructor closes the connection and anything the
    // statement changed is rolled back.
    virtual Rows query(const std::string& sql, const std::vector<Value>& params, Logger& log) = 0;
};

// Logs "Database warning: {warning}" for the first few warnings of a statement, and
// how many more of its `count` warnings there were (a server may list fewer).
void log_warnings(const std::vector<std::string>& warnings, std::size_t count, Logger& log);

}  // namespace mlv::engine
