#pragma once
// Exclusive OS locks on a file, held between processes and released by the system
// when the holder ends however it ends. The holder writes its process id into the
// file so that others can name it. Lock files are readable by their owner only
// (POSIX): anyone who can open one can take it and keep every program waiting.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace mlv::platform {

// A lock still held by another process when the wait for it ended.
class LockBusy : public std::runtime_error {
public:
    LockBusy(const std::filesystem::path& path, std::string holder, std::chrono::milliseconds waited)
        : std::runtime_error(path.filename().string() + " is held by " +
                             (holder.empty() ? std::string("another process") : "process " + holder) +
                             "; gave up waiting for it after " + std::to_string(waited.count()) + " ms"),
          holder_(std::move(holder)) {}
    // The holder's process id as written in the file; "" when it cannot be read.
    const std::string& holder() const { return holder_; }

private:
    std::string holder_;
};

// A lock taken by waiting for it (the file is created when missing), held until
// destruction. Throws std::runtime_error when the file cannot be opened or locked.
class FileLock {
public:
    // Waits as long as the holder keeps it.
    explicit FileLock(const std::filesystem::path& path);
    // Waits at most `wait`, then throws LockBusy.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t handle_;
};

// The claim of one process to sync a configuration folder.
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
