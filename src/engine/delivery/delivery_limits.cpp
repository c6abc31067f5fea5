/*
 * Turns installation settings into delivery limits, falling back to the struct's own defaults.
 */
#include "engine/delivery/delivery_limits.h"

namespace mlv::engine {
namespace {

// T is deduced from the default.
template <class T>
T positive_or(int setting, T fallback) {
    return setting > 0 ? static_cast<T>(setting) : fallback;
}

}  // namespace

DeliveryLimits delivery_limits(const config::InstallationSettings& settings) {
    const DeliveryLimits defaults;
    // Filled by position, so the order must follow the members of DeliveryLimits.
    return DeliveryLimits{positive_or(settings.http_answer_max_bytes, defaults.answer_max_bytes),
                          positive_or(settings.http_request_deadline, defaults.request_deadline_seconds),
                          positive_or(settings.http_retry_after_max, defaults.retry_after_max_seconds)};
}

}  // namespace mlv::engine
