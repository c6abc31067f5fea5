/*
 * Loads a DLL and looks up one exported function in it; no FreeLibrary follows, so the returned
 * pointer stays callable.
 */
#include "platform/loadable_module.h"

#include <stdexcept>
#include <string>

#include "platform/windows_support.h"

namespace mlv::platform {

ModuleFunction load_module_function(const std::filesystem::path& library, const char* name) {
    HMODULE handle = LoadLibraryW(library.c_str());
    // The system's text need not name the library, so its path goes in front.
    if (handle == nullptr)
        throw std::runtime_error(narrow(library.native()) + ": " + system_error_text(GetLastError()));
    FARPROC function = GetProcAddress(handle, name);
    if (function == nullptr) throw std::runtime_error(std::string(name) + ": " + system_error_text(GetLastError()));
    return reinterpret_cast<ModuleFunction>(function);
}

}  // namespace mlv::platform
