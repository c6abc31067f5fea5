#pragma once
// The temporary files that every save writes beside its target before renaming it
// over the target, and the clean-up of those a killed writer left behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace mlv::config {

// A fresh hidden name for a temporary file written beside the file `file_name`:
// ".<file_name>.<12 hexadecimal digits>.tmp".
std::string temp_file_name(const std::string& file_name);

// Whether `name` has the form temp_file_name gives.
bool is_temp_file_name(std::string_view name);

// Removes the temporary files in `folder` whose writers were killed before their
// rename; keeps those a live writer may still be busy with. Never throws: what
// cannot be removed now is tried again at the next call. Returns how many went.
std::size_t remove_abandoned_temp_files(const std::filesystem::path& folder);

}  // namespace mlv::config
