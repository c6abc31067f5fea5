/*
 * Opens a library with dlopen and looks up one function in it; the handle is not closed, so the
 * returned pointer stays callable.
 */
#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace mlv::platform {

ModuleFunction load_module_function(const std::filesystem::path& library, const char* name) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    void* function = dlsym(handle, name);
    if (function == nullptr) throw std::runtime_error(dlerror());
    return reinterpret_cast<ModuleFunction>(function);
}

}  // namespace mlv::platform
