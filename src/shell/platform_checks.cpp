#include "shell/platform_checks.h"

#include <QSystemTrayIcon>

#include "platform/admin_check.h"

namespace mlv::shell {

PlatformChecks system_checks() {
    return {
        [] { return mlvutil::is_admin(); },
        [](const std::string& username, const std::string& password, const std::string& domain) {
            return mlvutil::verify_windows_login(username, password, domain);
        },
        [](bool enable) { return mlvutil::set_autostart(enable); },
        [] { return mlvutil::autostart_enabled(); },
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
    };
}

}  // namespace mlv::shell
