/*
 * Turns the "limit" key of a stored record into a row count, an absent key counting as 0 and so
 * giving 10.
 */
#include "engine/source/row_limit.h"

#include "engine/values/whole_number.h"

namespace mlv::engine {

std::optional<long long> row_limit(const config::Json& api_conf, Logger& log) {
    const auto stored = api_conf.find("limit");
    const auto limit = stored == api_conf.end() ? std::optional<long long>(0) : whole_number(*stored);
    if (!limit) {
        log.log("Invalid limit value. Using no limit.");
        return std::nullopt;
    }
    if (*limit <= 0) {
        return 10;
    }
    // 9998 is still returned as it is.
    if (*limit >= 9999) {
        return 1000;
    }
    return *limit;
}

}  // namespace mlv::engine
