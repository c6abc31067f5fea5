/*
 * Recognises a build tree by its layout: /p/build/bin/app looks for /p/build/CMakeCache.txt, and
 * any file system error counts as no.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace mlv::platform {

bool runs_from_build_tree(const std::filesystem::path& executable) {
    if (executable.empty()) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(executable.parent_path().parent_path() / "CMakeCache.txt", error);
}

}  // namespace mlv::platform
