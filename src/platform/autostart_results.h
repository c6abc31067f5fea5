#pragma once
// The outcomes of set_autostart, shared by every implementation.

#include <string_view>

#include "platform/autostart.h"

namespace mlv::platform {

// "Auto-start enabled." or "Auto-start disabled."
mlvutil::AutostartResult autostart_done(bool enable);

// "Failed to set auto-start: {error}"
mlvutil::AutostartResult autostart_failed(std::string_view error);

// Where the system offers no start at logon.
mlvutil::AutostartResult autostart_unsupported();

}  // namespace mlv::platform
