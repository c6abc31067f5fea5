#pragma once
// Who may open a folder of secrets at all. On Windows an access list: full control for
// Administrators and SYSTEM only, nothing inherited from the parent, passed on to
// every file and folder inside. POSIX keeps the secrets by file modes instead.

#include <filesystem>

namespace mlv::platform {

// Gives `folder` (and what it holds) to the administrators alone, also when it was
// open to other users before. Throws std::runtime_error when the list cannot be set.
void restrict_folder_to_administrators(const std::filesystem::path& folder);

}  // namespace mlv::platform
