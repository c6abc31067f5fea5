#pragma once
// One open database connection of either kind, as the row source uses it.

#include <memory>
#include <string>
#include <vector>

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
    // client has them, everything else as its text form), and returns every row. Throws std::runtime_error with the
    // client's message on failure, and when the statement returns no result set.
    // Nothing is committed: the destructor closes the connection and anything the
    // statement changed is rolled back.
    virtual Rows query(const std::string& sql, const std::vector<Value>& params) = 0;
};

}  // namespace mlv::engine
