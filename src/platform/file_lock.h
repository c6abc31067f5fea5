#pragma once
// Exclusive OS locks on a file, held between processes and released by the system
// when the holder ends however it ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace mlv::platform {

// A lock taken by waiting for it (the file is created when missing), held until
// destruction. Throws std::runtime_error when the file cannot be opened or locked.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t handle_;
};

// The claim of one process to sync a configuration folder: the holder writes its
// process id into the file so that others can name it.
class SyncLock {
public:
    ~SyncLock();
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;

    // Takes the lock on `path` (created when missing) without waiting, or gives the
    // holder's process id as written in the file ("" when it cannot be read).
    // Throws std::runtime_error when the file cannot be opened or locked at all.
    static std::variant<std::unique_ptr<SyncLock>, std::string> try_take(const std::filesystem::path& path);

private:
    explicit SyncLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace mlv::platform
