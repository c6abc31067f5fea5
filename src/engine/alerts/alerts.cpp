/*
 * Takes alerts in, writes them to the system log on the raising thread, and queues those whose
 * kind is sent for one worker thread. The worker reads the settings afresh each round, picks what
 * the rate rules let through and delivers it with the lock released, so raising never waits for a
 * channel. mutex_ guards the queue, the held stalls, the last-send times and the busy flag. The
 * test alert bypasses the queue and is sent on the caller's thread.
 */
#include "engine/alerts/alerts.h"

#include <exception>

#include "config/admin_notice.h"
#include "config/installation.h"
#include "engine/delivery/delivery_limits.h"

namespace mlv::engine {
namespace {

const std::atomic<bool> never_abort{false};

AlertKind notice_kind(config::AdminNotice notice) {
    return notice == config::AdminNotice::damaged_file ? AlertKind::damaged_file : AlertKind::failed_save;
}

}  // namespace

Alerts::Alerts(Log log, std::unique_ptr<platform::SystemLog> system_log, Now now)
    : log_(std::move(log)), system_log_(std::move(system_log)), now_(std::move(now)), thread_([this] { work(); }) {}

Alerts::~Alerts() {
    // The listener captures this, so it is removed before anything is torn down.
    if (listening_) config::set_admin_notice_listener({});
    {
        // Although stopping_ is atomic, it is set under the lock: otherwise the worker could test
        // its wait condition, miss the notification and sleep on, and join would not return.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Alerts::listen_to_admin_notices() {
    listening_ = true;
    config::set_admin_notice_listener(
        [this](config::AdminNotice notice, const std::string& subject, const std::string& message) {
            AlertEvent event;
            event.kind = notice_kind(notice);
            event.about = subject;
            event.message = message;
            event.when = now_();
            raise(std::move(event));
        });
}

void Alerts::raise(AlertEvent event) {
    const AlertKindInfo& info = alert_kind_info(event.kind);
    if (system_log_) system_log_->write(info.level, info.event_id, alert_log_line(event));
    if (!info.sent) return;
    std::string dropped;
    {
        const std::lock_guard lock(mutex_);
        // With 32 waiting, a 33rd pushes out the front one, so the queue never outgrows its limit.
        if (queue_.size() >= queue_limit) {
            dropped = alert_subject(queue_.front());
            queue_.pop_front();
        }
        queue_.push_back(std::move(event));
    }
    wake_.notify_all();
    if (!dropped.empty()) log_("Alert dropped, too many waiting to be sent: " + dropped);
}

void Alerts::note(AlertKind kind, const std::string& message) {
    AlertEvent event;
    event.kind = kind;
    event.message = message;
    event.when = now_();
    raise(std::move(event));
}

void Alerts::drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

// Empties the queue on each call: an event becomes due, is held back or is dropped. With an
// interval of 60, a stall sent at 10:00 holds back one raised at 10:20 until 11:00; a recovery at
// 10:30 would remove it, and neither would be sent.
std::vector<AlertEvent> Alerts::take_due_locked(config::Clock::time_point now, int interval_minutes) {
    const auto interval = std::chrono::minutes(interval_minutes);
    const auto recent = [&](AlertKind kind, const std::string& about) {
        const auto found = last_sent_.find({kind, about});
        // An interval of 0 or less turns the limit off.
        return interval_minutes > 0 && found != last_sent_.end() && now - found->second < interval;
    };
    std::vector<AlertEvent> due;
    // Held stalls go first: one whose time is up is sent even if its recovery is already queued,
    // and that recovery then follows it.
    for (auto held = held_stalls_.begin(); held != held_stalls_.end();) {
        if (recent(AlertKind::stalled, held->first)) {
            ++held;
            continue;
        }
        last_sent_[{AlertKind::stalled, held->first}] = now;
        due.push_back(std::move(held->second));
        held = held_stalls_.erase(held);
    }
    for (; !queue_.empty(); queue_.pop_front()) {
        AlertEvent& event = queue_.front();
        if (event.kind == AlertKind::recovered && held_stalls_.erase(event.about) > 0) continue;
        // A newer stall replaces the held one. Other kinds inside the interval match neither
        // branch and are dropped, while recoveries and tests ignore the interval.
        if (event.kind == AlertKind::stalled && recent(event.kind, event.about)) {
            held_stalls_[event.about] = std::move(event);
        } else if (event.kind == AlertKind::recovered || event.kind == AlertKind::test ||
                   !recent(event.kind, event.about)) {
            last_sent_[{event.kind, event.about}] = now;
            due.push_back(std::move(event));
        }
    }
    return due;
}

void Alerts::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The settings are read here, not on the thread that raised the alert.
        lock.unlock();
        config::AlertSettings settings;
        try {
            settings = config::read_alert_settings();
        } catch (const std::exception&) {
            // Unreadable settings send nothing; the file's damage is reported where it is read.
        }
        lock.lock();
        std::vector<AlertEvent> due = take_due_locked(now_(), settings.interval_minutes);
        if (!due.empty()) {
            // Set under the same lock that emptied the queue, so drain cannot take an empty queue
            // for idleness while events are still unsent.
            busy_ = true;
            lock.unlock();
            for (const AlertEvent& event : due) send(event, settings);
            lock.lock();
            busy_ = false;
            // Goes round again for events raised meanwhile, before a waiting drain is told that
            // all is done.
            continue;
        }
        idle_.notify_all();
        const auto has_work = [this] { return stopping_ || !queue_.empty(); };
        if (held_stalls_.empty()) {
            wake_.wait(lock, has_work);
        } else {
            // Held-back stalls are looked at again as time passes.
            wake_.wait_for(lock, std::chrono::seconds(1), has_work);
        }
    }
    idle_.notify_all();
}

void Alerts::send(const AlertEvent& event, const config::AlertSettings& settings) {
    AlertLimits limits;
    try {
        limits = alert_limits();
    } catch (const std::exception&) {
        // The defaults stand.
    }
    const auto attempt = [this](const auto& deliver) {
        try {
            deliver();
        } catch (const std::exception& error) {
            // Failures during shutdown are not logged, since setting stopping_ itself ends sends.
            if (!stopping_) log_(error.what());
        }
    };
    if (settings.email) attempt([&] { send_email_alert(*settings.email, event, limits, stopping_); });
    if (settings.webhook) attempt([&] { send_webhook_alert(*settings.webhook, event, limits, stopping_); });
}

AlertLimits alert_limits() {
    const DeliveryLimits delivery = delivery_limits(config::read_installation_settings());
    AlertLimits limits;
    limits.deadline_seconds = delivery.request_deadline_seconds;
    limits.answer_max_bytes = delivery.answer_max_bytes;
    return limits;
}

std::vector<std::string> send_test_alert(const config::AlertSettings& settings, platform::SystemLog& system_log) {
    AlertEvent event;
    event.kind = AlertKind::test;
    event.message = "Test alert: the administrator's alerts reach this channel.";
    const AlertKindInfo& info = alert_kind_info(event.kind);
    system_log.write(info.level, info.event_id, alert_log_line(event));
    std::vector<std::string> results{"System log: written."};
    const AlertLimits limits = alert_limits();
    // A failure becomes that channel's result line, so the other channel is still tried.
    const auto attempt = [&results](const char* channel, const auto& deliver) {
        try {
            deliver();
            results.push_back(std::string(channel) + ": sent.");
        } catch (const std::exception& error) {
            results.push_back(std::string(channel) + ": " + error.what());
        }
    };
    if (settings.email) attempt("E-mail", [&] { send_email_alert(*settings.email, event, limits, never_abort); });
    if (settings.webhook) attempt("Webhook", [&] { send_webhook_alert(*settings.webhook, event, limits, never_abort); });
    return results;
}

}  // namespace mlv::engine
