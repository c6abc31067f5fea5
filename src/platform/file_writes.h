#pragma once
// Writing files so that a reader never sees half of one: the whole-file replace of
// every save, the first writer's create, the append of a log, and the clean-up of
// what a killed writer left behind.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mlv::platform {

// The text line ending of the platform: LF, or CR LF on Windows.
std::string_view line_ending();

// Who may read a file written here: the usual default, or (POSIX) the owner only,
// for files that hold secrets.
enum class FileAccess { shared, owner_only };

// Writes `bytes` to a temporary file beside `target`, flushes it to the disk,
// renames it over `target` and flushes the folder. The old content survives any failure. Throws
// std::runtime_error.
void write_replacing(const std::filesystem::path& target, std::string_view bytes, FileAccess access);

// Like write_replacing, but never replaces an existing `target`: returns false,
// leaving it untouched, when it already exists. Throws std::runtime_error.
bool write_if_absent(const std::filesystem::path& target, std::string_view bytes, FileAccess access);

// A temporary file of write_replacing or write_if_absent left behind by a writer
// that was killed between its write and its rename.
inline constexpr long abandoned_temp_age_seconds = 60;

// Removes `temp` when no live writer holds it; true when removed. A writer still
// busy with it, or one that may be, keeps it.
bool remove_if_abandoned(const std::filesystem::path& temp);

// A fresh hidden name for a temporary file written beside the file `file_name`:
// ".<file_name>.<12 hexadecimal digits>.tmp".
std::string temp_file_name(const std::string& file_name);

// Whether `name` has the form temp_file_name gives.
bool is_temp_file_name(std::string_view name);

// Removes the temporary files in `folder` whose writers were killed before their
// rename; keeps those a live writer may still be busy with. Never throws: what
// cannot be removed now is tried again at the next call. Returns how many went.
std::size_t remove_abandoned_temp_files(const std::filesystem::path& folder);

// Takes every access to an existing `target` away from all but its owner (POSIX);
// a missing file is left missing. Throws std::runtime_error.
void restrict_to_owner(const std::filesystem::path& target);

// Creates `folder` and its missing parents. On POSIX the folder itself is created
// for its owner only (0700), and an existing one of this user's that is open to more
// than its owner's group (wider than 0750) is narrowed to 0750; a shared folder with
// the sticky bit (like /tmp) keeps its mode. Throws std::runtime_error.
void create_private_folder(const std::filesystem::path& folder);

// Appends `bytes` to `target` in one write. A missing `target` is created with
// `access`; an existing one wider than owner_only is narrowed to it. Other programs may
// rename the file while it is open. Throws std::runtime_error.
void append(const std::filesystem::path& target, std::string_view bytes, FileAccess access);

// A file held open for appending, created owner-only when missing. Each append is one
// write: once it returns, a process killed at any moment after loses none of it.
// Throws std::runtime_error.
class AppendFile {
public:
    explicit AppendFile(std::filesystem::path path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void append(std::string_view bytes);
    // Empties the file.
    void clear();

private:
    std::filesystem::path path_;
    std::intptr_t handle_;
};

}  // namespace mlv::platform
