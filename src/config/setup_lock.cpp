/*
 * Queues threads on one mutex first, then processes on a lock file.
 */
#include "config/setup_lock.h"

#include "config/config_dir.h"

namespace mlv::config {
namespace {

std::mutex& setup_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path lock_file() {
    ensure_dirs();
    return config_file("setup.lock");
}

}  // namespace

// The mutex is not recursive: a thread already holding a SetupLock must not make another.
SetupLock::SetupLock() : thread_lock_(setup_mutex()), process_lock_(lock_file()) {}

}  // namespace mlv::config
