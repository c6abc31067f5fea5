/*
 * Fills PlatformChecks with functions that forward to the platform layer and to Qt's tray query;
 * the two account checks read the account rules anew on each call.
 */
#include "shell/platform_checks.h"

#include <QSystemTrayIcon>

#include "config/installation.h"
#include "platform/admin_check.h"

namespace mlv::shell {
namespace {

// Read at each check, so that a hand edit of installation.json counts at once.
mlvutil::AccountRules account_rules() {
    const config::InstallationSettings settings = config::read_installation_settings();
    return {settings.admin_group, settings.pam_service};
}

}  // namespace

PlatformChecks system_checks() {
    // The entries follow the member order of PlatformChecks. Those without parameters share one
    // signature, so swapping two of them would still compile.
    return {
        [] { return mlvutil::is_admin(account_rules()); },
        [](const std::string& username, const std::string& password, const std::string& domain) {
            return mlvutil::verify_windows_login(username, password, domain, account_rules());
        },
        [](bool enable) { return mlvutil::set_autostart(enable); },
        [] { return mlvutil::autostart_enabled(); },
        [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
    };
}

}  // namespace mlv::shell
