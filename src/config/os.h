#pragma once
// The few operating-system services the configuration library needs. One
// implementation file per system (os_posix.cpp, os_win32.cpp), chosen by CMake.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mlv::config::os {

// The text line ending of the platform: LF, or CR LF on Windows.
std::string_view line_ending();

// The running program's own file; empty when the system cannot tell.
std::filesystem::path executable_path();

// The value of an environment variable as a path; nullopt when unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);

// Where installed programs keep machine-wide data when ProgramData is not set.
std::filesystem::path default_data_root();

std::tm local_time(std::time_t when);

// Who may read a file this library creates: the usual default, or (POSIX) the
// owner only, for files that hold secrets.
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

// Takes every access to an existing `target` away from all but its owner (POSIX);
// a missing file is left missing. Throws std::runtime_error.
void restrict_to_owner(const std::filesystem::path& target);

// Appends `bytes` to `target` in one write. A missing `target` is created with
// `access`; an existing one wider than owner_only is narrowed to it. Other programs may
// rename the file while it is open. Throws std::runtime_error.
void append(const std::filesystem::path& target, std::string_view bytes, FileAccess access);

// An exclusive advisory lock on a file (created when missing), held between
// processes until destruction.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t handle_;
};

}  // namespace mlv::config::os
