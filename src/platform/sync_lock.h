#pragma once
// The claim of one process to sync a configuration folder: an exclusive OS lock on a
// file in it, released by the system when the process ends however it ends. The
// holder writes its process id into the file so that others can name it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace mlv::platform {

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
