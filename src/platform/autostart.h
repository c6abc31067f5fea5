#pragma once
// Start at logon: the current user's Run key on Windows, an XDG autostart entry on
// Freedesktop systems, nothing elsewhere.

#include <string>

namespace mlvutil {

inline constexpr const char* autostart_name = "VariDizuVuv";

struct AutostartResult {
    bool success = false;
    std::string message;
};

// Registers (or removes) `name` to start the launch target at logon. Messages:
// "Auto-start enabled.", "Auto-start disabled.", "Failed to set auto-start: {error}",
// "Auto-start is only supported on Windows.". Removing a missing entry succeeds.
AutostartResult set_autostart(bool enable = true, const std::string& name = autostart_name);

// True when the registration `name` exists and names something to start; false when
// it is missing, empty or unreadable, and where start at logon is not supported.
bool autostart_enabled(const std::string& name = autostart_name);

}  // namespace mlvutil
