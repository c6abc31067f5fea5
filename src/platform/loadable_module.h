#pragma once
// A shared library opened while the program runs, for parts only some starts need.

#include <filesystem>

namespace mlv::platform {

// A function found in a loaded library; cast it to its own type to call it.
using ModuleFunction = void (*)();

// Opens the library at `library` (it stays loaded until the process ends) and finds
// the function exported as `name`. Throws std::runtime_error with the system's reason.
ModuleFunction load_module_function(const std::filesystem::path& library, const char* name);

}  // namespace mlv::platform
