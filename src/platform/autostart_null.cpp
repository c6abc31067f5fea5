// Systems without a start-at-logon facility this program knows.
#include "platform/autostart.h"
#include "platform/autostart_results.h"

namespace mlvutil {

AutostartResult set_autostart(bool /*enable*/, const std::string& /*name*/) {
    return mlv::platform::autostart_unsupported();
}

bool autostart_enabled(const std::string& /*name*/) { return false; }

}  // namespace mlvutil
