// Runs one platform operation in a process of its own, so a test can give it another
// environment (preloaded PAM wrapper, configuration folder) or another user.
//   platform_probe login USER PASSWORD
//   platform_probe is_admin [--as USER [--with-group GROUP]]
//   platform_probe autostart on|off
//   platform_probe launch_target
//   platform_probe sync_lock PATH
//   platform_probe hold_lock PATH          (takes the lock, says "held" and keeps it until killed)
//   platform_probe open_as USER PATH       (can USER open PATH for reading?)
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>

#include "config/installation.h"
#include "platform/admin_check.h"
#include "platform/autostart.h"
#include "platform/file_lock.h"
#include "platform/launch_target.h"
#include "platform/login_check.h"

namespace {

constexpr const char* outcome_names[] = {"invalid_credentials", "not_administrator", "administrator"};

// Leaves root for good: `user`'s ids, with `extra_group` as the only supplementary group.
bool become(const char* user, const char* extra_group) {
    const passwd* account = getpwnam(user);
    if (account == nullptr) {
        return false;
    }
    gid_t groups[1] = {};
    size_t count = 0;
    if (extra_group != nullptr) {
        const group* entry = getgrnam(extra_group);
        if (entry == nullptr) {
            return false;
        }
        groups[count++] = entry->gr_gid;
    }
    return setgroups(count, groups) == 0 && setgid(account->pw_gid) == 0 && setuid(account->pw_uid) == 0;
}

// The installation's rules, as the window reads them before each check.
mlvutil::AccountRules account_rules() {
    const auto settings = mlv::config::read_installation_settings();
    return {settings.admin_group, settings.pam_service};
}

int usage() {
    std::cerr << "usage: platform_probe login|is_admin|autostart|launch_target|sync_lock|hold_lock|open_as ...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "login" && argc == 4) {
        const auto outcome = mlvutil::verify_windows_login(argv[2], argv[3], "", account_rules());
        std::cout << "outcome: " << outcome_names[static_cast<int>(outcome)] << "\n";
        return 0;
    }
    if (command == "is_admin" && (argc == 2 || argc == 4 || argc == 6)) {
        if (argc >= 4 && (std::string_view(argv[2]) != "--as" || !become(argv[3], argc == 6 ? argv[5] : nullptr))) {
            std::perror("cannot switch user");
            return 1;
        }
        std::cout << "is_admin: " << (mlvutil::is_admin(account_rules()) ? "true" : "false") << "\n";
        return 0;
    }
    if (command == "autostart" && argc == 3) {
        const auto result = mlvutil::set_autostart(std::string_view(argv[2]) == "on");
        std::cout << result.success << " " << result.message << "\n";
        return 0;
    }
    if (command == "launch_target" && argc == 2) {
        std::cout << mlvutil::get_launch_target() << "\n";
        return 0;
    }
    if (command == "sync_lock" && argc == 3) {
        const auto taken = mlv::platform::SyncLock::try_take(argv[2]);
        if (const auto* holder = std::get_if<std::string>(&taken)) {
            std::cout << "held by " << *holder << "\n";
        } else {
            std::cout << "taken\n";
        }
        return 0;
    }
    if (command == "hold_lock" && argc == 3) {
        const mlv::platform::FileLock lock(argv[2]);
        std::cout << "held" << std::endl;
        for (;;) ::pause();
    }
    if (command == "open_as" && argc == 4) {
        if (!become(argv[2], nullptr)) {
            std::perror("cannot switch user");
            return 1;
        }
        const int fd = ::open(argv[3], O_RDONLY);
        std::cout << (fd >= 0 ? "opened" : "refused") << "\n";
        return 0;
    }
    return usage();
}
