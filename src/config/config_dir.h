#pragma once
// Where the configuration folder is and the names of its files.

#include <filesystem>
#include <string_view>

namespace mlv::config {

// The folder, computed once per process (MARLEVO_CONFIG_DIR, the installed
// location, or the build-tree folder) and created with its parents.
// Throws std::runtime_error when it cannot be created.
const std::filesystem::path& get_config_dir();

// Creates the folder again when it has gone missing. Throws on failure.
void ensure_dirs();

// The folder joined with one of its file names ("db_config.json", ...).
std::filesystem::path config_file(std::string_view name);

}  // namespace mlv::config
