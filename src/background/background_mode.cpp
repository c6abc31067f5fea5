/*
 * Runs continuous sync without a window until the process is asked to end. The engine loops on a
 * detached thread while the calling thread waits for termination, and both work on the one
 * HeadlessSync that the start handed over. A switched-off sync or a refused start returns before
 * that thread exists; once it runs, the process leaves through _Exit and not by returning.
 */
#include "background/background_mode.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "background/headless_sync.h"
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
    auto started = start_headless_sync([](const std::string&) {});
    if (const auto* refusal = std::get_if<std::string>(&started)) {
        std::cerr << *refusal << std::endl;
        return 1;
    }
    HeadlessSync& sync = *std::get<std::unique_ptr<HeadlessSync>>(started);

    std::cout << config::app_title << " started in background mode (Auto Sync)." << std::endl;

    engine::SyncEngine& engine = sync.engine;
    engine::Alerts& alerts = *sync.alerts;
    engine.clear_stop();
    // The thread keeps a reference into `started`, a local of this function, so the function must
    // not return from here on.
    std::thread([&engine] { engine.run_forever(); }).detach();
    alerts.note(engine::AlertKind::background_started, std::string(config::app_title) +
                                                           " started in background mode (Auto Sync) for " +
                                                           config::get_config_dir().string() + ".");

    std::cout << "Auto sync is running in background. Press Ctrl+C to stop." << std::endl;
    platform::wait_for_termination();
    alerts.note(
        engine::AlertKind::background_stopped,
        std::string(config::app_title) + " stopped background mode for " + config::get_config_dir().string() + ".");
    // A run under way is cut off where it stands; every file write is atomic.
    std::fflush(nullptr);
    mlvutil::forget_key();
    // Runs no destructors or exit handlers, which would take the engine away from under the
    // detached thread. It need not flush open streams either, hence the flush by hand above.
    std::_Exit(0);
}

}  // namespace mlv::background
