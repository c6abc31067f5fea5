#include "platform/admin_check.h"

#include <unistd.h>

#include <exception>
#include <iostream>

#include "config/installation.h"
#include "platform/account_groups.h"

namespace mlvutil {

bool is_admin() {
    if (geteuid() == 0) {
        return true;
    }
    try {
        const auto settings = mlv::config::read_installation_settings();
        return mlv::platform::process_in_group(settings.admin_group);
    } catch (const std::exception& error) {
        std::cout << "[ERROR] is_admin() failed: " << error.what() << std::endl;
        return false;
    }
}

}  // namespace mlvutil
