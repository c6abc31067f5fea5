#pragma once
// Delivery of the payloads of one API configuration.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/json_file.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/headers.h"
#include "engine/delivery/payloads.h"
#include "engine/logger.h"

namespace mlv::engine {

// Sends the payloads one by one ("batch_mode" other than "array"), testing `stop` before
// each request, or as one array request. Returns true when every payload was
// delivered, false when `stop` ended one-by-one sending early. A payload is delivered
// only by a final 2xx status. Any failure (a timeout that is not a whole number, an
// invalid URL, a transport, TLS or time-out failure, a final status outside 200-299, a
// refused redirect, a passed limit) is logged as "API Error for {url}: {error}" and
// rethrown; a passed limit as DeliveryAbandoned, a 429 or 503
// with a Retry-After of a second or more as RetryLater. With `auth` every request
// carries a bearer token (oauth_token.h); a token not obtained throws TokenNotObtained.
// One request as _send_to_api would send it.
struct PlannedRequest {
    std::string method;
    std::string url;
    Headers headers;  // as configured, with the Content-Type rule applied
    std::string body;
};

// The requests _send_to_api would send for the payloads, in order, without sending
// any. Throws as reading the settings does.
std::vector<PlannedRequest> planned_requests(const std::vector<Payload>& payloads, const config::Json& api_conf);

// Told after each accepted request which payloads it carried: `count` of them from
// `first`. May throw; the failure then stops the sending as a failed request would.
using AcceptedPayloads = std::function<void(std::size_t first, std::size_t count)>;

bool _send_to_api(const std::vector<Payload>& payloads, const config::Json& api_conf, Logger& logger,
                  const std::atomic<bool>& stop, const DeliveryLimits& limits = {},
                  const AcceptedPayloads& accepted = {});

}  // namespace mlv::engine
