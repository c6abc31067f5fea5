#include "background/once_mode.h"

#include <chrono>
#include <iostream>
#include <memory>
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
    const std::unique_ptr<engine::Alerts> alerts = process_alerts(engine);
    status.set_alerts(alerts.get());
    engine.set_run_report(&status);
    const bool succeeded = engine.run_once();
    // The run is over: the alerts it raised may still take their time to go out.
    alerts->drain(std::chrono::seconds(60));
    std::cout.flush();
    return succeeded ? 0 : 1;
}

}  // namespace mlv::background
