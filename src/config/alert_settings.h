#pragma once
// The "alerts" object of installation.json: where stalls, recoveries and damaged or
// unsaved files are sent besides the system log. No object, no e-mail and no webhook.

#include <optional>
#include <string>
#include <vector>

#include "config/json_file.h"

namespace mlv::config {

inline constexpr const char* alerts_key = "alerts";

struct EmailAlertSettings {
    std::string server_url;  // smtps://host[:port] or smtp://host[:port]
    bool starttls = true;    // smtp:// only: false sends without requiring STARTTLS
    std::string sender;
    std::vector<std::string> recipients;
    std::string user;
    std::string password;  // protected with the data key, as stored
};

struct WebhookAlertSettings {
    std::string url;
    bool verify_ssl = true;
};

struct AlertSettings {
    std::optional<EmailAlertSettings> email;      // none without a server URL
    std::optional<WebhookAlertSettings> webhook;  // none without a URL
    int interval_minutes = 60;                    // one alert per kind and configuration this often
};

// Reads the "alerts" object of an installation record; absent keys and values of the
// wrong type take the defaults.
AlertSettings read_alert_settings(const Json& installation);

// The same from installation.json.
AlertSettings read_alert_settings();

// The "alerts" object for `settings`; the password goes in as given (protect it first).
Json alert_settings_record(const AlertSettings& settings);

// Puts `alerts` under "alerts" in installation.json as it is now, keeping every other
// key; an empty optional removes the key. Throws std::runtime_error when the file exists
// but cannot be read as an object (it is left for the administrator) or cannot be written.
void save_alert_settings(const std::optional<Json>& alerts);

// Why these e-mail settings cannot send, or nothing when they can be tried.
std::optional<std::string> email_settings_problem(const EmailAlertSettings& email);

}  // namespace mlv::config
