#include "background/background_mode.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "background/background_records.h"
#include "background/sync_claim.h"
#include "config/app_title.h"
#include "config/config_dir.h"
#include "config/protection.h"
#include "platform/termination.h"

namespace mlv::background {

int run_background_mode() {
    // Before anything else, so that Ctrl+C during start-up also ends with status 0.
    platform::prepare_termination_wait();
    if (!auto_sync_enabled()) {
        std::cout << "Auto sync disabled. Exiting background mode." << std::endl;
        return 0;
    }
    const SyncClaim claim = claim_sync();
    if (!claim.lock) {
        std::cerr << claim.refusal << std::endl;
        return 1;
    }

    BackgroundRecords records;

    std::cout << config::app_title << " started in background mode (Auto Sync)." << std::endl;

    engine::SyncEngine engine = background_engine(records, [](const std::string&) {});
    engine::StatusRecorder status = status_recorder(engine);
    const std::unique_ptr<engine::Alerts> alerts = process_alerts(engine);
    status.set_alerts(alerts.get());
    engine.set_run_report(&status);
    engine.clear_stop();
    std::thread([&engine] { engine.run_forever(); }).detach();
    alerts->note(engine::AlertKind::background_started,
                 std::string(config::app_title) + " started in background mode (Auto Sync) for " +
                     config::get_config_dir().string() + ".");

    std::cout << "Auto sync is running in background. Press Ctrl+C to stop." << std::endl;
    platform::wait_for_termination();
    alerts->note(engine::AlertKind::background_stopped,
                 std::string(config::app_title) + " stopped background mode for " + config::get_config_dir().string() + ".");
    // A run under way is cut off where it stands; every file write is atomic.
    std::fflush(nullptr);
    mlvutil::forget_key();
    std::_Exit(0);
}

}  // namespace mlv::background
