// Start at logon through an XDG autostart entry.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/autostart.h"
#include "platform/autostart_results.h"
#include "platform/desktop_entry.h"
#include "platform/file_writes.h"
#include "platform/launch_target.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_from_env(const char* variable) {
    const char* value = std::getenv(variable);
    // The null test must come first, since a path cannot be built from a null pointer. An empty
    // value is not absolute and so counts as unset.
    if (value == nullptr || !fs::path(value).is_absolute()) {
        return std::nullopt;
    }
    return fs::path(value);
}

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; none without either (relative
// values are invalid by the base directory rules).
std::optional<fs::path> autostart_dir() {
    if (auto config_home = absolute_from_env("XDG_CONFIG_HOME")) {
        return *config_home / "autostart";
    }
    if (auto home = absolute_from_env("HOME")) {
        return *home / ".config" / "autostart";
    }
    return std::nullopt;
}

// Setting, removing and querying all build the path here, so they agree on one file for a name.
fs::path entry_path(const fs::path& dir, const std::string& name) { return dir / (name + ".desktop"); }

}  // namespace

namespace mlvutil {

AutostartResult set_autostart(bool enable, const std::string& name) {
    const auto dir = autostart_dir();
    // With neither variable usable there is no place for an entry, and nothing on disk is touched.
    if (!dir) {
        return mlv::platform::autostart_unsupported();
    }
    try {
        if (enable) {
            // The directory may not exist yet; one already there is no error.
            fs::create_directories(*dir);
            // Replaced whole, so a session starting meanwhile never reads half an entry.
            mlv::platform::write_replacing(entry_path(*dir, name),
                                           mlv::platform::autostart_entry_text(name, get_launch_target()),
                                           mlv::platform::FileAccess::shared);
        } else {
            // Removing a missing file returns false without throwing, so disabling twice succeeds.
            fs::remove(entry_path(*dir, name));
        }
    } catch (const std::exception& error) {
        // Errors from the file system, the launch target or the write all end here as a failed
        // result.
        return mlv::platform::autostart_failed(error.what());
    }
    return mlv::platform::autostart_done(enable);
}

bool autostart_enabled(const std::string& name) {
    const auto dir = autostart_dir();
    if (!dir) {
        return false;
    }
    std::ifstream file(entry_path(*dir, name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // `file` is false when the entry could not be opened. Existing is not enough: the text must
    // also start a program, so an empty or disabled-looking file is judged by its content.
    return file && mlv::platform::entry_starts_program(text.str());
}

}  // namespace mlvutil
