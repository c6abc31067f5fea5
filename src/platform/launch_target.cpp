#include "platform/launch_target.h"

#include "platform/executable_path.h"

namespace mlv::platform {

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
