/*
 * Logs the account on with LogonUserW, then asks whether the token it got holds the administrators
 * group. The two steps have separate handlers: a failed logon is printed and reported as invalid
 * credentials, while an exception from the group check yields not_administrator. The token stays
 * owned by a UniqueHandle until the outcome is known.
 */
#include "platform/login_check.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "platform/windows_support.h"

namespace mlvutil {

namespace {

// The token of an interactive logon, or the reason there is none.
mlv::platform::UniqueHandle log_on(const std::string& username, const std::string& password,
                                   const std::string& domain) {
    const std::wstring wide_user = mlv::platform::widen(username);
    const std::wstring wide_domain = mlv::platform::widen(domain);
    const mlv::platform::WideSecret wide_password(password);
    HANDLE token = nullptr;
    // An interactive logon needs the right to log on locally, so an account without it fails here
    // even with the correct password.
    if (!LogonUserW(wide_user.c_str(), wide_domain.c_str(), wide_password.c_str(), LOGON32_LOGON_INTERACTIVE,
                    LOGON32_PROVIDER_DEFAULT, &token)) {
        throw std::runtime_error(mlv::platform::system_error_text(GetLastError()));
    }
    return mlv::platform::UniqueHandle(token);
}

}  // namespace

LoginOutcome verify_windows_login(const std::string& username, const std::string& password, const std::string& domain,
                                  const AccountRules&) {
    // Declared outside the first try so that the token is still open for the group check.
    mlv::platform::UniqueHandle token;
    try {
        token = log_on(username, password, domain);
    } catch (const std::exception& error) {
        std::cout << "[AUTH ERROR] " << error.what() << std::endl;
        return LoginOutcome::invalid_credentials;
    }
    try {
        return mlv::platform::holds_administrators_group(token.get()) ? LoginOutcome::administrator
                                                                      : LoginOutcome::not_administrator;
    } catch (const std::exception&) {
        return LoginOutcome::not_administrator;
    }
}

}  // namespace mlvutil
