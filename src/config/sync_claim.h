#pragma once
// One process syncs a configuration folder: the one holding its sync.lock. Others
// (a second window, a second background start) only edit settings or do not start.

#include <memory>
#include <string>

#include "platform/file_lock.h"

namespace mlv::config {

struct SyncClaim {
    std::unique_ptr<platform::SyncLock> lock;  // held for the life of the process; none when refused
    std::string refusal;                       // one line saying why not, when refused
};

// Tries to become the process that syncs the configuration folder.
SyncClaim claim_sync();

}  // namespace mlv::config
