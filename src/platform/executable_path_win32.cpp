/*
 * Finds the running executable's path through the Windows API and quotes paths for command lines.
 */
#include "platform/executable_path.h"

#include <stdexcept>

#include "platform/windows_support.h"

namespace mlv::platform {

std::filesystem::path executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw std::runtime_error(system_error_text(GetLastError()));
        }
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length proves it whole. Otherwise the buffer grows from 260 to 520 and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Windows file names cannot contain double quotes, so wrapping is enough.
std::string quote_program(const std::filesystem::path& program) { return "\"" + narrow(program.native()) + "\""; }

}  // namespace mlv::platform
