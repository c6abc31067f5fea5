/*
 * Accepts the effective root user at once and otherwise asks whether the process holds the
 * configured group; an exception there becomes a printed line and false.
 */
#include "platform/admin_check.h"

#include <unistd.h>

#include <exception>
#include <iostream>

#include "platform/account_groups.h"

namespace mlvutil {

bool is_admin(const AccountRules& rules) {
    if (geteuid() == 0) {
        return true;
    }
    try {
        return mlv::platform::process_in_group(rules.admin_group);
    } catch (const std::exception& error) {
        std::cout << "[ERROR] is_admin() failed: " << error.what() << std::endl;
        return false;
    }
}

}  // namespace mlvutil
