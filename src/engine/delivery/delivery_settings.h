#pragma once
// The keys of an API configuration that delivery reads, with their defaults.

#include <string>

#include "config/records.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/status_handling.h"
#include "engine/http/headers.h"
#include "engine/http/http_session.h"

namespace mlv::engine {

struct DeliverySettings {
    std::string url;     // trimmed
    std::string method;  // upper case
    std::string content_type;
    long timeout_seconds = 30;
    std::string batch_mode;
    std::string array_field;  // trimmed
    Headers headers;          // parsed, with the Content-Type rule applied
    bool verify_ssl = true;
    StatusHandling status_handling;
    std::string idempotency_header;  // trimmed; empty: no key is sent
};

// The delivery settings of a configuration's typed view. Throws std::runtime_error when
// `timeout` is not a whole number greater than 0, or when `method` or `content_type`
// holds a control character, or when `status_handling` or `idempotency_header` cannot be used.
DeliverySettings read_delivery_settings(const config::ApiConfig& stored);

// The session of a delivery: its settings within the installation's limits.
SessionOptions session_options(const DeliverySettings& settings, const DeliveryLimits& limits);

}  // namespace mlv::engine
