#pragma once
// The running program's executable and how this OS's command lines quote it.

#include <filesystem>
#include <string>

namespace mlv::platform {

// Throws std::runtime_error when the system cannot tell.
std::filesystem::path executable_path();

// `program` in double quotes, escaped as the OS's command lines need.
std::string quote_program(const std::filesystem::path& program);

}  // namespace mlv::platform
