#include "background/service_mode.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "background/background_records.h"
#include "background/sync_claim.h"
#include "config/protection.h"
#include "config/sync_log.h"
#include "platform/service.h"

namespace mlv::background {
namespace {

// How often a service with continuous sync switched off looks at auto_config.json again.
constexpr auto switch_check_interval = std::chrono::seconds(3);

// The service's own starts, stops and failures, apart from the engine's messages.
void note_service_event(const std::string& message) {
    try {
        config::append_log(message, std::time(nullptr));
    } catch (const std::exception& e) {
        std::cerr << message << " (not logged: " << e.what() << ")\n";
    }
}

// Syncs while the switch is on and the service is not stopping; the switch is looked
// at again every few seconds, so an idle service picks it up without a restart.
class ServiceSync {
public:
    int run() {
        const SyncClaim claim = claim_sync();
        if (!claim.lock) {
            note_service_event("Service not started: " + claim.refusal);
            return 1;
        }
        BackgroundRecords records;
        engine::SyncEngine engine = background_engine(records, [](const std::string&) {});
        engine::StatusRecorder status = status_recorder(engine);
        engine.set_run_report(&status);
        note_service_event(std::string("Service ") + service_name + " started.");

        std::thread syncing;
        std::unique_lock lock(mutex_);
        engine_ = &engine;
        while (!stopping_) {
            lock.unlock();
            const bool enabled = switched_on();
            lock.lock();
            if (stopping_) break;
            if (enabled && !syncing.joinable()) {
                engine.clear_stop();
                syncing = std::thread([&engine] { engine.run_forever(); });
            } else if (!enabled && syncing.joinable()) {
                engine.stop();
                lock.unlock();
                syncing.join();
                lock.lock();
            }
            wake_.wait_for(lock, switch_check_interval, [this] { return stopping_; });
        }
        engine_ = nullptr;
        lock.unlock();
        // The stop lets the request in flight finish and its watermark be saved.
        engine.stop();
        if (syncing.joinable()) syncing.join();
        mlvutil::forget_key();
        note_service_event(std::string("Service ") + service_name + " stopped.");
        return 0;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (engine_ != nullptr) engine_->stop();
        wake_.notify_all();
    }

private:
    // A file that cannot be read now leaves the service as it is.
    bool switched_on() {
        try {
            last_switch_ = auto_sync_enabled();
        } catch (const std::exception& e) {
            note_service_event(std::string("auto_config.json not read: ") + e.what());
        }
        return last_switch_;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    engine::SyncEngine* engine_ = nullptr;
    bool last_switch_ = false;
};

}  // namespace

int run_service_mode() {
    ServiceSync sync;
    const int status = platform::run_as_service(
        service_name,
        [&sync] {
            try {
                return sync.run();
            } catch (const std::exception& e) {
                note_service_event(std::string("Service ") + service_name + " failed: " + e.what());
                return 1;
            }
        },
        [&sync] { sync.stop(); });
    return status;
}

}  // namespace mlv::background
