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

    // Runs one statement whose placeholders are written ?, with the texts bound to
    // them in order, and returns every row. Throws std::runtime_error with the
    // client's message on failure, and when the statement returns no result set.
    // Nothing is committed: the destructor closes the connection and anything the
    // statement changed is rolled back.
    virtual Rows query(const std::string& sql, const std::vector<std::string>& params) = 0;
};

}  // namespace mlv::engine
