#include "platform/admin_check.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "platform/windows_support.h"

namespace mlvutil {

// Reads the process token directly rather than asking a "whoami" found on the search
// path, which anyone able to write the current folder could replace.
bool is_admin(const AccountRules&) {
    try {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
            throw std::runtime_error(mlv::platform::system_error_text(GetLastError()));
        }
        const mlv::platform::UniqueHandle token(raw);
        return mlv::platform::holds_administrators_group(token.get());
    } catch (const std::exception& error) {
        std::cout << "[ERROR] is_admin() failed: " << error.what() << std::endl;
        return false;
    }
}

}  // namespace mlvutil
