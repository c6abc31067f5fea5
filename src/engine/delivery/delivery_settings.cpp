#include "engine/delivery/delivery_settings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "config/record_fields.h"
#include "engine/text/blanks.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

using config::Json;

std::string text_setting(const Json& api_conf, const char* key, const char* fallback) {
    const auto it = api_conf.find(key);
    if (it == api_conf.end() || it->is_null()) return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

long timeout_setting(const Json& api_conf) {
    const auto it = api_conf.find("timeout");
    if (it == api_conf.end()) return 30;
    const auto seconds = whole_number(*it);
    if (!seconds) throw std::runtime_error("Invalid timeout " + it->dump() + ": not a whole number of seconds");
    // Zero or less would mean waiting forever in libcurl.
    if (*seconds <= 0) throw std::runtime_error("Invalid timeout " + it->dump() + ": must be greater than 0");
    // libcurl takes at most this many seconds (its limit in milliseconds is a 32-bit int).
    constexpr long longest = std::numeric_limits<int>::max() / 1000;
    return *seconds > longest ? longest : static_cast<long>(*seconds);
}

// Control characters in the request line or a header would let the text end it early
// and add lines of its own; such a setting never reaches the wire.
std::string wire_text(const char* key, std::string text) {
    const bool has_control = std::any_of(text.begin(), text.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (has_control) {
        const std::string shown = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        throw std::runtime_error("Invalid " + std::string(key) + " " + shown + ": control characters are not allowed");
    }
    return text;
}

// A JSON boolean as it is; anything else by its truth (null, 0, "" and empty are false).
bool flag_setting(const Json& api_conf, const char* key, bool fallback) {
    const auto it = api_conf.find(key);
    if (it == api_conf.end()) return fallback;
    return config::truthy(*it);
}

}  // namespace

std::string stored_url(const Json& api_conf) { return text_setting(api_conf, "url", ""); }

DeliverySettings read_delivery_settings(const Json& api_conf) {
    DeliverySettings settings;
    settings.url = std::string(trim_blanks(stored_url(api_conf)));
    settings.method = wire_text("method", upper_case(text_setting(api_conf, "method", "POST")));
    settings.content_type = wire_text("content_type", text_setting(api_conf, "content_type", "application/json"));
    settings.timeout_seconds = timeout_setting(api_conf);
    settings.batch_mode = text_setting(api_conf, "batch_mode", "single");
    settings.array_field = std::string(trim_blanks(text_setting(api_conf, "array_field", "")));
    settings.headers = _parse_headers(text_setting(api_conf, "headers", ""));
    apply_content_type(settings.headers, settings.content_type);
    settings.verify_ssl = flag_setting(api_conf, "verify_ssl", true);
    return settings;
}

}  // namespace mlv::engine
