#pragma once
// The operating-system services the window relies on, as replaceable functions so
// that tests run without real accounts, PAM or start-at-logon entries.

#include <functional>
#include <string>

#include "platform/autostart.h"
#include "platform/login_check.h"

namespace mlv::shell {

struct PlatformChecks {
    std::function<bool()> is_admin;
    std::function<mlvutil::LoginOutcome(const std::string& username, const std::string& password,
                                        const std::string& domain)>
        verify_login;
    std::function<mlvutil::AutostartResult(bool enable)> set_autostart;
    std::function<bool()> autostart_enabled;
    std::function<bool()> tray_available;
};

// The real ones: the platform layer and the desktop's tray.
PlatformChecks system_checks();

}  // namespace mlv::shell
