#include "background/service_mode.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "background/headless_sync.h"
#include "config/app_title.h"
#include "config/protection.h"
#include "config/sync_log.h"
#include "engine/alerts/alerts.h"
#include "platform/service.h"
#include "platform/system_log.h"

namespace mlv::background {
namespace {

using config::service_name;

// How often a service with continuous sync switched off looks at auto_config.json again.
constexpr auto switch_check_interval = std::chrono::seconds(3);

// Event ids of the service's own entries in the system log, beside those of the alerts.
enum ServiceEvent { service_started = 1, service_stopped = 2, service_failed = 3 };

// The service's own starts, stops and failures, apart from the engine's messages: in
// sync.log and in the system log, where an administrator of a server looks.
void note_service_event(const std::string& message, ServiceEvent event) {
    config::append_log(message, std::time(nullptr));
    const auto level =
        event == service_failed ? platform::SystemLogLevel::error : platform::SystemLogLevel::information;
    platform::SystemLog(engine::system_log_ident).write(level, event, message);
}

// Syncs while the switch is on and the service is not stopping; the switch is looked
// at again every few seconds, so an idle service picks it up without a restart.
class ServiceSync {
public:
    int run() {
        auto started = start_headless_sync([](const std::string&) {});
        if (const auto* refusal = std::get_if<std::string>(&started)) {
            note_service_event("Service not started: " + *refusal, service_failed);
            return 1;
        }
        engine::SyncEngine& engine = std::get<std::unique_ptr<HeadlessSync>>(started)->engine;
        note_service_event(std::string("Service ") + service_name + " started.", service_started);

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
        note_service_event(std::string("Service ") + service_name + " stopped.", service_stopped);
        return 0;
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (engine_ != nullptr) engine_->stop();
        wake_.notify_all();
    }

private:
    // A file that cannot be read now leaves the service as it is. The failure is noted
    // once, not at every check, so the event log keeps its other entries.
    bool switched_on() {
        try {
            last_switch_ = auto_sync_enabled();
            unread_reason_.clear();
        } catch (const std::exception& e) {
            const std::string message = std::string("auto_config.json not read: ") + e.what();
            if (message != unread_reason_) note_service_event(message, service_failed);
            unread_reason_ = message;
        }
        return last_switch_;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    engine::SyncEngine* engine_ = nullptr;
    bool last_switch_ = false;
    std::string unread_reason_;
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
                note_service_event(std::string("Service ") + service_name + " failed: " + e.what(), service_failed);
                return 1;
            }
        },
        [&sync] { sync.stop(); });
    return status;
}

}  // namespace mlv::background
