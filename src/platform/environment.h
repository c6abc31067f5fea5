#pragma once
// What the system tells the program about where and when it runs.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace mlv::platform {

// The value of an environment variable as a path; nullopt when unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);

// Where installed programs keep machine-wide data when ProgramData is not set.
std::filesystem::path default_data_root();

std::tm local_time(std::time_t when);

// The name of the account the process runs as; empty when the system cannot tell.
std::string account_name();

}  // namespace mlv::platform
