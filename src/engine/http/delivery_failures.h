#pragma once
// Delivery failures that concern only their own configuration: the run logs them and goes
// on with the next configuration, the failed one's watermark staying where it was.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mlv::engine {

// A limit of the answer was passed: its size or the request's deadline.
class DeliveryAbandoned : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service answered 429 or 503 with a Retry-After: the configuration pauses.
class RetryLater : public DeliveryAbandoned {
public:
    RetryLater(const std::string& what, std::int64_t asked_seconds, std::int64_t wait_seconds)
        : DeliveryAbandoned(what), asked_seconds(asked_seconds), wait_seconds(wait_seconds) {}

    std::int64_t asked_seconds;  // as the service asked
    std::int64_t wait_seconds;   // capped by the installation's longest pause
};

}  // namespace mlv::engine
