#pragma once
// Child processes and scratch folders for the platform tests.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mlv::test {

struct ChildResult {
    int exit_status = -1;  // -1 when the child did not exit normally
    std::string output;    // everything it wrote to standard output
};

// Runs argv[0] with this process's environment, where `environment` replaces or adds
// variables (an empty value removes one).
ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

// A fresh folder under /tmp, removed with everything in it at the end of its scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `text` as the whole file, creating its folder.
void write_file(const std::filesystem::path& path, const std::string& text);

// The whole file, or empty text when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace mlv::test
