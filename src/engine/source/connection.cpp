#include "engine/source/connection.h"

#include <algorithm>

namespace mlv::engine {
namespace {

// A statement repeating one warning for every row would flood the log.
constexpr std::size_t shown_warnings = 5;

}  // namespace

void log_warnings(const std::vector<std::string>& warnings, std::size_t count, Logger& log) {
    const std::size_t shown = std::min(warnings.size(), shown_warnings);
    for (std::size_t i = 0; i < shown; ++i) {
        log.log("Database warning: " + warnings[i]);
    }
    const std::size_t more = std::max(count, warnings.size()) - shown;
    if (more > 0) {
        log.log("Database warnings not shown: " + std::to_string(more) + ".");
    }
}

}  // namespace mlv::engine
