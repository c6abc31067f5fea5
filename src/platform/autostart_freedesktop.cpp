// Start at logon through an XDG autostart entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/autostart.h"
#include "platform/autostart_results.h"
#include "platform/desktop_entry.h"
#include "platform/launch_target.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_from_env(const char* variable) {
    const char* value = std::getenv(variable);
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

fs::path entry_path(const fs::path& dir, const std::string& name) {
    return dir / (name + ".desktop");
}

// Through a temporary file in the same folder, so the entry is never seen half written.
void write_atomically(const fs::path& path, std::string_view text) {
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot create a file in " + path.parent_path().string());
    }
    int error = fchmod(fd, 0644) == 0 ? 0 : errno;
    while (error == 0 && !text.empty()) {
        const ssize_t count = write(fd, text.data(), text.size());
        if (count > 0) {
            text.remove_prefix(static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            error = count == 0 ? EIO : errno;
        }
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
    }
}

}  // namespace

namespace mlvutil {

AutostartResult set_autostart(bool enable, const std::string& name) {
    const auto dir = autostart_dir();
    if (!dir) {
        return mlv::platform::autostart_unsupported();
    }
    try {
        if (enable) {
            fs::create_directories(*dir);
            write_atomically(entry_path(*dir, name),
                             mlv::platform::autostart_entry_text(name, get_launch_target()));
        } else {
            fs::remove(entry_path(*dir, name));
        }
    } catch (const std::exception& error) {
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
    return file && mlv::platform::entry_starts_program(text.str());
}

}  // namespace mlvutil
