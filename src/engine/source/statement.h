#pragma once
// The statement one fetch runs: the source with the last-run filter condition and
// the row-limit clause.

#include <optional>
#include <string>
#include <vector>

#include "config/json_file.h"
#include "engine/logger.h"
#include "engine/source/dialect.h"
#include "engine/source/source_choice.h"

namespace mlv::engine {

struct Statement {
    // The text as logged: MySQL placeholders written %s, SQL Server ones ?.
    std::string shown;
    // The text executed: every placeholder written ?. Text the administrator wrote
    // is the same in both, so a %s inside one of their string literals stays.
    std::string run;
    // One text per placeholder, in order.
    std::vector<std::string> params;
};

// Logs the statement line, adds the condition for last_run_filters (with its log
// lines) and, for a table source, orders by the filter columns so that a limited
// fetch returns the oldest rows first; then adds the limit clause.
Statement finish_statement(const Source& source, Dialect dialect, const config::Json& api_conf,
                           std::optional<long long> limit, Logger& log);

}  // namespace mlv::engine
