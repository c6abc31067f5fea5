#pragma once
// A configuration folder in a fresh temporary folder, with installation settings that
// keep every connectivity probe on loopback, named through MARLEVO_CONFIG_DIR. The
// temporary folder goes, and the variable is restored, at the end of its scope.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "environment.h"

namespace mlv::test {

// Nothing listens on loopback port 53 or 9, so those stages fail at once; localhost
// resolves from the hosts file.
inline nlohmann::ordered_json loopback_installation() {
    return {
        {"resolver_endpoints", {"127.0.0.1", "127.0.0.2", "127.0.0.3"}},
        {"resolution_host", "localhost"},
        {"probe_url", "http://127.0.0.1:9/generate_204"},
    };
}

struct ConfigFolderOptions {
    // Settings that go into installation.json over the loopback ones; no file when empty,
    // and then the folder is left for the program to create.
    std::optional<nlohmann::ordered_json> installation = nlohmann::ordered_json::object();
    // The configuration folder below the temporary one; empty for the temporary one itself.
    std::string subfolder{};
    // Whether this process's MARLEVO_CONFIG_DIR names the folder (a child may get it instead).
    bool set_env = true;
};

class TempConfigFolder {
public:
    TempConfigFolder() : TempConfigFolder(ConfigFolderOptions{}) {}

    explicit TempConfigFolder(const ConfigFolderOptions& options) {
        std::random_device random;
        do {
            root_ = std::filesystem::temp_directory_path() / ("mlv-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(root_));
        path_ = options.subfolder.empty() ? root_ : root_ / options.subfolder;
        if (options.installation) write_installation(*options.installation);
        if (options.set_env) {
            if (const char* value = std::getenv(variable)) saved_ = value;
            set_env(variable, path_.string());
            env_set_ = true;
        }
    }

    ~TempConfigFolder() {
        if (env_set_) {
            if (saved_) {
                set_env(variable, *saved_);
            } else {
                unset_env(variable);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    TempConfigFolder(const TempConfigFolder&) = delete;
    TempConfigFolder& operator=(const TempConfigFolder&) = delete;

    // The temporary folder that holds the configuration folder.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    // Replaces installation.json with the loopback settings and `settings` over them.
    void write_installation(const nlohmann::ordered_json& settings = nlohmann::ordered_json::object()) const {
        nlohmann::ordered_json installation = loopback_installation();
        installation.update(settings);
        std::filesystem::create_directories(path_);
        std::ofstream out(file("installation.json"), std::ios::binary | std::ios::trunc);
        out << installation.dump(2);
        if (!out.flush()) throw std::runtime_error("cannot write " + file("installation.json").string());
    }

private:
    static constexpr const char* variable = "MARLEVO_CONFIG_DIR";

    std::filesystem::path root_;
    std::filesystem::path path_;
    std::optional<std::string> saved_;
    bool env_set_ = false;
};

}  // namespace mlv::test
