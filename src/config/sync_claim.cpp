/*
 * Turns an attempt on sync.lock into either a held lock or a one-line refusal; an exception on the
 * way becomes a refusal too, so callers need only look at the result.
 */
#include "config/sync_claim.h"

#include <exception>
#include <variant>

#include "config/config_dir.h"
#include "platform/file_writes.h"

namespace mlv::config {

SyncClaim claim_sync() {
    try {
        auto taken = platform::SyncLock::try_take(config_file("sync.lock"));
        if (auto* lock = std::get_if<std::unique_ptr<platform::SyncLock>>(&taken)) {
            // The syncing process writes most; it clears what a killed process left half saved.
            platform::remove_abandoned_temp_files(get_config_dir());
            // Moved out of `taken`, which would otherwise release the lock on return.
            return {std::move(*lock), {}};
        }
        const std::string& holder = std::get<std::string>(taken);
        return {nullptr, "Sync is running in another process" + (holder.empty() ? "" : " (pid " + holder + ")") + "."};
    } catch (const std::exception& e) {
        return {nullptr, std::string("Sync is not started here: ") + e.what()};
    }
}

}  // namespace mlv::config
