#pragma once
// Scratch folders and files for the platform tests.

#include <filesystem>
#include <string>

namespace mlv::test {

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
