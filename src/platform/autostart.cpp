/*
 * Builds the results that the set_autostart implementations return, so their flag and wording
 * agree across platforms; lack of support counts as a failure.
 */
#include "platform/autostart_results.h"

#include <string>

namespace mlv::platform {

mlvutil::AutostartResult autostart_done(bool enable) {
    return {true, enable ? "Auto-start enabled." : "Auto-start disabled."};
}

mlvutil::AutostartResult autostart_failed(std::string_view error) {
    return {false, "Failed to set auto-start: " + std::string(error)};
}

mlvutil::AutostartResult autostart_unsupported() { return {false, "Auto-start is only supported on Windows."}; }

}  // namespace mlv::platform
