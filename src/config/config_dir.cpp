#include "config/config_dir.h"

#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_writes.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

constexpr const char* override_variable = "MARLEVO_CONFIG_DIR";

// Empty when the system cannot tell: the folder then follows the installed rule.
fs::path own_executable() {
    try {
        return platform::executable_path();
    } catch (const std::exception&) {
        return {};
    }
}

// Only its owner may list the folder, or open the lock files that hold every program back.
void create_folder(const fs::path& folder) { platform::create_private_folder(folder); }

}  // namespace

const fs::path& get_config_dir() {
    // The location is fixed for the life of the process. Tests name a fresh folder
    // per test through the override variable, so the path is kept per override
    // value; map nodes never move, so the references handed out stay valid.
    static std::mutex mutex;
    static std::map<std::string, fs::path> located;
    const auto chosen = platform::env_path(override_variable);
    const std::string key = chosen ? chosen->string() : std::string();
    std::lock_guard lock(mutex);
    if (const auto found = located.find(key); found != located.end()) {
        return found->second;
    }
    fs::path folder = choose_config_dir(chosen, own_executable(), platform::env_path("ProgramData"));
    create_folder(folder);
    return located.emplace(key, std::move(folder)).first->second;
}

void ensure_dirs() { create_folder(get_config_dir()); }

fs::path config_file(std::string_view name) { return get_config_dir() / fs::path(name); }

fs::path choose_config_dir(const std::optional<fs::path>& chosen, const fs::path& executable,
                           const std::optional<fs::path>& program_data) {
    if (chosen) {
        return fs::absolute(*chosen);
    }
    if (platform::runs_from_build_tree(executable)) {
        return executable.parent_path() / ".vari_dizu_vuv";
    }
    return program_data.value_or(platform::default_data_root()) / "MarlevoSync";
}

}  // namespace mlv::config
