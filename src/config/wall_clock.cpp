/*
 * Formats a time as local time in a 64-byte buffer; text that does not fit gives an empty string,
 * as strftime then returns 0.
 */
#include "config/wall_clock.h"

#include "platform/environment.h"

namespace mlv::config {

std::string local_time_text(std::time_t when, const char* format) {
    const std::tm local = platform::local_time(when);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace mlv::config
