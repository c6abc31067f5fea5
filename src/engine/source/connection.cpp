#include "engine/source/connection.h"

#include <algorithm>

namespace mlv::engine {
namespace {

// A statement repeating one warning for every row would flood the log.
constexpr std::size_t shown_warnings = 5;

}  // namespace

void log_warnings(const std::vector<std::string>& warnings, Logger& log) {
    const std::size_t shown = std::min(warnings.size(), shown_warnings);
    for (std::size_t i = 0; i < shown; ++i) {
        log.log("Database warning: " + warnings[i]);
    }
    if (warnings.size() > shown) {
        log.log("Database warnings not shown: " + std::to_string(warnings.size() - shown) + ".");
    }
}

}  // namespace mlv::engine
