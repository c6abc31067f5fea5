#pragma once
// The running program's executable and how this OS's command lines quote it.

#include <filesystem>
#include <string>

namespace mlv::platform {

// Throws std::runtime_error when the system cannot tell.
std::filesystem::path executable_path();

// Whether `executable` runs from its build tree: it sits in <build>/bin beside the
// build's CMakeCache.txt, where an installed program has none.
bool runs_from_build_tree(const std::filesystem::path& executable);

// `program` in double quotes, escaped as the OS's command lines need.
std::string quote_program(const std::filesystem::path& program);

}  // namespace mlv::platform
