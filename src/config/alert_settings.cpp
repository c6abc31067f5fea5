/*
 * Turns the "alerts" object of an installation record into AlertSettings and back, and stores it.
 * Reading is lenient: small helpers look a key up, check its type and fall back to a default.
 * Saving is strict: it reads the file again under the setup lock, changes one key and refuses a
 * file it cannot parse, since writing over it would lose the other keys. The password passes
 * through as the text it is given, in both directions.
 */
#include "config/alert_settings.h"

#include <stdexcept>
#include <string_view>

#include "config/config_dir.h"
#include "config/setup_lock.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

constexpr const char* interval_key = "alert_interval_minutes";

// A missing key and a value of another type both give an empty text, which the readers below take
// as "not set".
std::string text_at(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Strict about the type: a stored 1 or "true" is no boolean and gives the fallback.
bool flag_at(const Json& object, const char* key, bool fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// Items that are not text, or are empty, are dropped without a word: ["a", 5, ""] gives one
// recipient.
std::vector<std::string> texts_at(const Json& object, const char* key) {
    std::vector<std::string> texts;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return texts;
    for (const Json& item : *found)
        if (item.is_string() && !item.get<std::string>().empty()) texts.push_back(item.get<std::string>());
    return texts;
}

// Gives a shared empty object instead of a null, so look-ups can be chained without a test.
// Otherwise the reference points into `object`, which must outlive it.
const Json& object_at(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : empty;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

// An address that would end the header or the SMTP command it goes into.
bool unsafe_address(const std::string& address) {
    return address.empty() || address.find_first_of("\r\n<>") != std::string::npos;
}

fs::path settings_file() { return config_file("installation.json"); }

}  // namespace

AlertSettings read_alert_settings(const Json& installation) {
    AlertSettings settings;
    if (!installation.is_object()) return settings;
    const Json& alerts = object_at(installation, alerts_key);
    const auto interval = alerts.find(interval_key);
    // A fraction such as 30.5 or a text is no integer and leaves the default of 60.
    if (interval != alerts.end() && interval->is_number_integer()) {
        const auto minutes = interval->get<long long>();
        // Limited before the cast, so the value fits an int: -5 becomes 0 and 250000 becomes
        // 100000.
        settings.interval_minutes = minutes < 0 ? 0 : minutes > 100000 ? 100000 : static_cast<int>(minutes);
    }
    const Json& email = object_at(alerts, "email");
    // The server URL decides whether there is e-mail at all; without it a stored sender or
    // recipient list is ignored.
    if (!text_at(email, "server_url").empty()) {
        settings.email = EmailAlertSettings{text_at(email, "server_url"), flag_at(email, "starttls", true),
                                            text_at(email, "sender"),     texts_at(email, "recipients"),
                                            text_at(email, "user"),       text_at(email, "password")};
    }
    const Json& webhook = object_at(alerts, "webhook");
    if (!text_at(webhook, "url").empty())
        settings.webhook = WebhookAlertSettings{text_at(webhook, "url"), flag_at(webhook, "verify_ssl", true)};
    return settings;
}

AlertSettings read_alert_settings() { return read_alert_settings(load_json(settings_file(), Json::object())); }

// A channel that is not set leaves its key out, which read_alert_settings reads back as none.
Json alert_settings_record(const AlertSettings& settings) {
    Json record = Json::object();
    record[interval_key] = settings.interval_minutes;
    if (settings.email) {
        const EmailAlertSettings& email = *settings.email;
        record["email"] = Json{{"server_url", email.server_url}, {"starttls", email.starttls},
                               {"sender", email.sender},         {"recipients", email.recipients},
                               {"user", email.user},             {"password", email.password}};
    }
    if (settings.webhook)
        record["webhook"] = Json{{"url", settings.webhook->url}, {"verify_ssl", settings.webhook->verify_ssl}};
    return record;
}

void save_alert_settings(const std::optional<Json>& alerts) {
    const fs::path path = settings_file();
    // The pass phrase is generated under this lock: a save must not overwrite one.
    const SetupLock lock;
    const StoredText stored = read_stored_text(path);
    Json installation = Json::object();
    // A missing file is no failure: the save starts from an empty object and creates it.
    if (stored.exists) {
        // A failed read is put in the place of a parse error, so the test below covers both and
        // reports either one.
        ParsedJson parsed = stored.failure ? ParsedJson{Json(), stored.failure} : parse_stored_json(stored.text);
        if (parsed.damage || !parsed.value.is_object())
            throw std::runtime_error(path.filename().string() + " cannot be read (" +
                                     parsed.damage.value_or("not a JSON object") +
                                     "); mend it before the alerts are saved");
        installation = std::move(parsed.value);
    }
    if (alerts) {
        installation[alerts_key] = *alerts;
    } else {
        // Erasing a key that is not there does nothing, so removing the alerts twice is harmless.
        installation.erase(alerts_key);
    }
    save_json(path, installation);
}

// Reports the first problem found, in the order URL, sender, recipients. The user and password are
// not looked at.
std::optional<std::string> email_settings_problem(const EmailAlertSettings& email) {
    if (!starts_with_ignoring_case(email.server_url, "smtps://") &&
        !starts_with_ignoring_case(email.server_url, "smtp://"))
        return "the mail server URL must start with smtps:// or smtp://";
    if (unsafe_address(email.sender)) return "the sender address is missing or holds <, > or a line break";
    if (email.recipients.empty()) return "no recipient address";
    for (const std::string& recipient : email.recipients)
        if (unsafe_address(recipient)) return "a recipient address holds <, > or a line break";
    return std::nullopt;
}

}  // namespace mlv::config
