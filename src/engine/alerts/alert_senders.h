#pragma once
// Sending one alert by e-mail (libcurl's SMTP) or to a webhook (one JSON POST), within the
// limits deliveries keep.

#include <atomic>
#include <cstddef>
#include <string>

#include "config/alert_settings.h"
#include "engine/alerts/alert_event.h"

namespace mlv::engine {

struct AlertLimits {
    long connect_timeout_seconds = 30;
    long deadline_seconds = 300;  // one send, whole
    std::size_t answer_max_bytes = std::size_t{1} << 20;
};

// Both throw std::runtime_error with a reason that names the channel by its masked URL
// and holds no secret. A set `abort` ends a send under way within a second.

// Decrypts the stored password with the data key. smtp:// requires STARTTLS unless the
// settings turn it off.
void send_email_alert(const config::EmailAlertSettings& email, const AlertEvent& event, const AlertLimits& limits,
                      const std::atomic<bool>& abort);

// A 2xx answer is success; redirects are not followed.
void send_webhook_alert(const config::WebhookAlertSettings& webhook, const AlertEvent& event,
                        const AlertLimits& limits, const std::atomic<bool>& abort);

// The e-mail as sent: headers, a blank line and the body in base64, with CR LF line ends.
std::string email_text(const config::EmailAlertSettings& email, const AlertEvent& event);

}  // namespace mlv::engine
