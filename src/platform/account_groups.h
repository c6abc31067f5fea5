#pragma once
// Group membership as the POSIX implementations read it.

#include <string>

namespace mlv::platform {

// Whether the running process holds `group`, as its effective or a supplementary group.
// Throws std::system_error when the process's groups cannot be read.
bool process_in_group(const std::string& group);

// Whether the account `user` is root or a member of `group` (as its primary group or
// listed in the group database). An unknown account or group gives false.
bool account_in_group_or_root(const std::string& user, const std::string& group);

}  // namespace mlv::platform
