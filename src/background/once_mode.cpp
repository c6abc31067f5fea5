#include "background/once_mode.h"

#include <iostream>
#include <string>

#include "background/background_records.h"
#include "background/sync_claim.h"

namespace mlv::background {

int run_once_mode() {
    const SyncClaim claim = claim_sync();
    if (!claim.lock) {
        std::cerr << claim.refusal << std::endl;
        return 1;
    }
    BackgroundRecords records;
    engine::SyncEngine engine = background_engine(records,
                                                  [](const std::string& message) { std::cout << message << '\n'; });
    engine::StatusRecorder status = status_recorder(engine);
    engine.set_run_report(&status);
    const bool succeeded = engine.run_once();
    std::cout.flush();
    return succeeded ? 0 : 1;
}

}  // namespace mlv::background
