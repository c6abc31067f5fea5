#include "config/sync_claim.h"

#include <exception>
#include <string>
#include <variant>

#include "config/app_title.h"
#include "config/config_dir.h"
#include "platform/file_writes.h"
#include "platform/service.h"

namespace mlv::config {

SyncClaim claim_sync() {
    try {
        auto taken = platform::SyncLock::try_take(config_file("sync.lock"));
        if (auto* lock = std::get_if<std::unique_ptr<platform::SyncLock>>(&taken)) {
            // The syncing process writes most; it clears what a killed process left half saved.
            platform::remove_abandoned_temp_files(get_config_dir());
            return {std::move(*lock), {}};
        }
        const std::string& holder = std::get<std::string>(taken);
        if (holder.empty()) return {nullptr, "Sync is running in another process."};
        // A Windows server's administrator looks for the service first.
        const auto service = platform::service_process_id(service_name);
        const std::string where =
            service && std::to_string(*service) == holder ? std::string("the ") + service_name + " service" : "another process";
        return {nullptr, "Sync is running in " + where + " (pid " + holder + ")."};
    } catch (const std::exception& e) {
        return {nullptr, std::string("Sync is not started here: ") + e.what()};
    }
}

}  // namespace mlv::config
