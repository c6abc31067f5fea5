#pragma once
// Checks an account's credentials and whether the account is an administrator.

#include <string>

#include "platform/admin_check.h"

namespace mlvutil {

enum class LoginOutcome {
    invalid_credentials,
    not_administrator,
    administrator,
};

// Windows: LogonUserW (interactive logon) and the groups of the token it returns.
// POSIX: PAM with the rules' service, then the account's membership of the rules'
// administrators group (uid 0 counts too); `domain` is ignored.
// A failed logon prints "[AUTH ERROR] {error}" to standard output.
LoginOutcome verify_windows_login(const std::string& username, const std::string& password, const std::string& domain,
                                  const AccountRules& rules);

}  // namespace mlvutil
