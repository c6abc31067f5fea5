#pragma once
// How many rows one fetch asks for.

#include <optional>

#include "config/json_file.h"
#include "engine/logger.h"

namespace mlv::engine {

// The stored limit read as a whole number (absent: 0): 0 or less gives 10, 9999 or
// more gives 1000. nullopt (logged) when it is not a whole number: no limit clause.
std::optional<long long> row_limit(const config::Json& api_conf, Logger& log);

}  // namespace mlv::engine
