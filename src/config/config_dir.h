#pragma once
// Where the configuration folder is and the names of its files.

#include <filesystem>
#include <optional>
#include <string_view>

namespace mlv::config {

// The folder, computed once per process (MARLEVO_CONFIG_DIR, the installed
// location, or the build-tree folder) and created with its parents: on POSIX for its
// owner only, and narrowed to 0750 when found wider. Throws std::runtime_error when it
// cannot be created.
const std::filesystem::path& get_config_dir();

// Creates the folder again when it has gone missing. Throws on failure.
void ensure_dirs();

// The folder joined with one of its file names ("db_config.json", ...).
std::filesystem::path config_file(std::string_view name);

// The rule get_config_dir applies: `chosen` (MARLEVO_CONFIG_DIR) when given; the
// folder .vari_dizu_vuv beside an `executable` that runs from its build tree
// (<build>/bin beside <build>/CMakeCache.txt); otherwise MarlevoSync in
// `program_data` (ProgramData) or in the system's default data folder
// (C:\ProgramData, POSIX /var/lib).
std::filesystem::path choose_config_dir(const std::optional<std::filesystem::path>& chosen,
                                        const std::filesystem::path& executable,
                                        const std::optional<std::filesystem::path>& program_data);

}  // namespace mlv::config
