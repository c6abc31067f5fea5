#pragma once
// Whether the user running the program is an administrator.

namespace mlvutil {

// Windows: the process token holds the Administrators group (S-1-5-32-544), enabled
// or for deny only. POSIX: the effective user is root or the process belongs to the
// installation's administrators group. Any failure prints
// "[ERROR] is_admin() failed: {error}" and gives false.
bool is_admin();

}  // namespace mlvutil
