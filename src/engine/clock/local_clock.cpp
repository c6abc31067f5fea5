/*
 * Turns the current time into local calendar fields without localtime's shared static buffer.
 */
#include "engine/clock/local_clock.h"

namespace mlv::engine {

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

}  // namespace mlv::engine
