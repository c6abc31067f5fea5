#pragma once
// The command line that starts this program at logon.

#include <filesystem>
#include <string>

namespace mlvutil {

// The program's own executable path in double quotes (an unquoted path with blanks
// would let the system start a different program), followed by " --background"
// when the program runs from its build tree. Throws std::runtime_error when the
// executable's path cannot be found.
std::string get_launch_target();

}  // namespace mlvutil

namespace mlv::platform {

// The launch target for a given executable, quoted for this OS's command lines.
std::string launch_target_for(const std::filesystem::path& executable, bool build_tree);

}  // namespace mlv::platform
