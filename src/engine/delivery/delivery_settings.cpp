#include "engine/delivery/delivery_settings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/text/blanks.h"
#include "engine/text/letter_case.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

using config::Json;

long timeout_seconds(const Json& timeout) {
    const auto seconds = whole_number(timeout);
    if (!seconds) throw std::runtime_error("Invalid timeout " + timeout.dump() + ": not a whole number of seconds");
    // Zero or less would mean waiting forever in libcurl.
    if (*seconds <= 0) throw std::runtime_error("Invalid timeout " + timeout.dump() + ": must be greater than 0");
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

}  // namespace

DeliverySettings read_delivery_settings(const config::ApiConfig& stored) {
    DeliverySettings settings;
    settings.url = trimmed(stored.url);
    settings.method = wire_text("method", upper_case(stored.method));
    settings.content_type = wire_text("content_type", stored.content_type);
    settings.timeout_seconds = timeout_seconds(stored.timeout);
    settings.batch_mode = stored.batch_mode;
    settings.array_field = trimmed(stored.array_field);
    settings.headers = _parse_headers(stored.headers);
    apply_content_type(settings.headers, settings.content_type);
    settings.verify_ssl = stored.verify_ssl;
    settings.status_handling = read_status_handling(stored.status_handling);
    settings.idempotency_header = trimmed(stored.idempotency_header);
    if (const auto error = idempotency_header_error(settings.idempotency_header, stored.headers))
        throw std::runtime_error("Invalid " + *error);
    return settings;
}

SessionOptions session_options(const DeliverySettings& settings, const DeliveryLimits& limits) {
    return SessionOptions{settings.method,
                          settings.url,
                          settings.headers,
                          settings.timeout_seconds,
                          settings.verify_ssl,
                          limits.answer_max_bytes,
                          std::max(limits.request_deadline_seconds, settings.timeout_seconds)};
}

}  // namespace mlv::engine
