#pragma once
// The syncing process's alerts: each event goes to the system log at once, and by
// e-mail and webhook (installation.json's "alerts") from a thread of its own, so that a
// slow or failing mail server never holds up a run. At most one message per kind and
// configuration per alert_interval_minutes; a stall held back by that limit is sent
// when the interval is up unless its recovery came first, and a recovery is sent
// unless it ends a stall that was held back.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/alert_settings.h"
#include "engine/alerts/alert_event.h"
#include "engine/alerts/alert_senders.h"
#include "platform/system_log.h"

namespace mlv::engine {

// How the program names itself in syslog; the Windows event source is "Marlevo Sync".
inline constexpr const char* system_log_ident = "marlevo-sync";

class Alerts {
public:
    using Log = std::function<void(const std::string&)>;
    using Now = std::function<config::Clock::time_point()>;

    static constexpr std::size_t queue_limit = 32;

    // `log` takes one line for each alert that could not be sent or was dropped
    // (sync.log through the engine); it is called from the alerts' own thread too.
    Alerts(Log log, std::unique_ptr<platform::SystemLog> system_log, Now now = config::Clock::now);
    // Ends a send under way within a second and waits for the thread.
    ~Alerts();
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    // Never blocks on the network and never throws. A full queue drops its oldest alert.
    void raise(AlertEvent event);

    // Stored files found damaged and failed saves are raised too, while this lives.
    void listen_to_admin_notices();

    // Waits until every queued alert has been tried, at most `limit`: for a process about
    // to end. Held-back stalls are not waited for.
    void drain(std::chrono::milliseconds limit);

    // A line about the program itself (start, stop) to the system log only.
    void note(AlertKind kind, const std::string& message);

private:
    void work();
    // What of the queue is due now, by the rate rules; under the lock.
    std::vector<AlertEvent> take_due_locked(config::Clock::time_point now, int interval_minutes);
    void send(const AlertEvent& event, const config::AlertSettings& settings);

    Log log_;
    std::unique_ptr<platform::SystemLog> system_log_;
    Now now_;
    bool listening_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<AlertEvent> queue_;
    bool busy_ = false;
    std::atomic<bool> stopping_{false};
    // Last send per kind and configuration, and stalls held back by the limit.
    std::map<std::pair<AlertKind, std::string>, config::Clock::time_point> last_sent_;
    std::map<std::string, AlertEvent> held_stalls_;
    std::thread thread_;  // last: starts when everything above exists
};

// The limits of deliveries (installation.json) as they apply to alerts.
AlertLimits alert_limits();

// Sends a test alert to the system log and to each channel `settings` has; one line per
// channel saying whether it went. For the window's "Send test alert": call it off the UI thread.
std::vector<std::string> send_test_alert(const config::AlertSettings& settings, platform::SystemLog& system_log);

}  // namespace mlv::engine
