#include "platform/folder_access.h"

namespace mlv::platform {

// The secret files are their owner's alone by mode (file_writes); the folder stays as made.
void restrict_folder_to_administrators(const std::filesystem::path&) {}

}  // namespace mlv::platform
