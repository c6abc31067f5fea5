#pragma once
// Where the rows of one configuration come from.

#include <string>

#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/source/dialect.h"
#include "engine/values/value.h"

namespace mlv::engine {

struct Source {
    bool custom_sql = false;
    // The custom statement, or SELECT * FROM the quoted table.
    std::string statement;
};

// Resolves a month table, picks custom SQL, month table or fixed table (in that
// order) and logs the choice. Throws std::runtime_error when there is none.
Source choose_source(const config::Json& api_conf, Dialect dialect, Date today, Logger& log);

}  // namespace mlv::engine
