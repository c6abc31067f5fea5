#pragma once
// Whether the user running the program is an administrator.

#include <string>

namespace mlvutil {

// Who counts as an administrator on POSIX and the PAM service that checks a password:
// the installation's admin_group and pam_service. Windows uses its own group and logon.
struct AccountRules {
    std::string admin_group;
    std::string pam_service;
};

// Windows: the process token holds the Administrators group (S-1-5-32-544), enabled
// or for deny only. POSIX: the effective user is root or the process belongs to the
// rules' administrators group. Any failure prints
// "[ERROR] is_admin() failed: {error}" and gives false.
bool is_admin(const AccountRules& rules);

}  // namespace mlvutil
