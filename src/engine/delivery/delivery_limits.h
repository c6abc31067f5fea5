#pragma once
// How much of an HR service's answer is read and how long one request may take, from the
// installation settings.

#include <cstddef>
#include <cstdint>

#include "config/installation.h"

namespace mlv::engine {

struct DeliveryLimits {
    std::size_t answer_max_bytes = std::size_t{1} << 20;
    long request_deadline_seconds = 300;  // never shorter than the configuration's timeout
    std::int64_t retry_after_max_seconds = 3600;
};

// A setting of 0 or less takes its default.
DeliveryLimits delivery_limits(const config::InstallationSettings& settings);

}  // namespace mlv::engine
