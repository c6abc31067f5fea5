#include "platform/executable_path.h"

#include <stdexcept>
#include <string_view>
#include <system_error>

namespace mlv::platform {

std::filesystem::path executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("cannot find the program's executable: " + error.message());
    }
    return path;
}

// Double quotes as shells and the Desktop Entry Exec key read them: inside, only
// these four characters need a backslash.
std::string quote_program(const std::filesystem::path& program) {
    constexpr std::string_view escaped = "\"`$\\";
    std::string quoted = "\"";
    for (char c : program.native()) {
        if (escaped.find(c) != std::string_view::npos) {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace mlv::platform
