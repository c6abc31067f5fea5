#include "platform/launch_target.h"

#include <system_error>

#include "platform/executable_path.h"

namespace mlv::platform {

namespace {

// The configuration folder's rule: a program run from its build tree sits in
// <build>/bin beside <build>/CMakeCache.txt.
bool runs_from_build_tree(const std::filesystem::path& executable) {
    std::error_code error;
    return std::filesystem::is_regular_file(executable.parent_path().parent_path() / "CMakeCache.txt", error);
}

}  // namespace

// A build-tree run is a developer's: it starts headless at logon.
std::string launch_target_for(const std::filesystem::path& executable, bool build_tree) {
    std::string target = quote_program(executable);
    if (build_tree) {
        target += " --background";
    }
    return target;
}

}  // namespace mlv::platform

namespace mlvutil {

std::string get_launch_target() {
    const auto executable = mlv::platform::executable_path();
    return mlv::platform::launch_target_for(executable, mlv::platform::runs_from_build_tree(executable));
}

}  // namespace mlvutil
