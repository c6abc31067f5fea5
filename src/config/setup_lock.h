#pragma once
// Serialises the first-use set-up of an installation (generating the key pass
// phrase, creating key.dat) between threads and between processes that share the
// configuration folder, so that two first uses never make two pass phrases or keys.

#include <mutex>

#include "platform/file_lock.h"

namespace mlv::config {

class SetupLock {
public:
    // Blocks until this thread holds the process-wide mutex and the folder's
    // setup.lock file. Throws std::runtime_error when the lock file cannot be used.
    SetupLock();

private:
    std::unique_lock<std::mutex> thread_lock_;
    platform::FileLock process_lock_;
};

}  // namespace mlv::config
