#pragma once
// Delivery of the payloads of one API configuration.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/records.h"
#include "engine/delivery/delivery_limits.h"
#include "engine/delivery/payloads.h"
#include "engine/delivery/row_refusals.h"
#include "engine/delivery/status_handling.h"
#include "engine/http/headers.h"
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
// any; with the fingerprints, the idempotency header too. Throws as reading the settings does.
std::vector<PlannedRequest> planned_requests(const std::vector<Payload>& payloads, const config::ApiConfig& stored,
                                             const std::vector<std::string>& fingerprints = {});

// Told after each accepted request which payloads it carried: `count` of them from
// `first`. May throw; the failure then stops the sending as a failed request would.
using AcceptedPayloads = std::function<void(std::size_t first, std::size_t count)>;

// A status that status_handling calls "delivered" counts as a 2xx; one it calls
// "rejected" hands the payload to `rows.rejected` and sending goes on (an array is
// halved down to the refused rows first).
// `stored` is the configuration's typed view; its settings are read here, so that one
// delivery cannot use fails the delivery.
bool _send_to_api(const std::vector<Payload>& payloads, const config::ApiConfig& stored, Logger& logger,
                  const std::atomic<bool>& stop, const DeliveryLimits& limits = {},
                  const AcceptedPayloads& accepted = {}, const DeliveryRows& rows = {});

// A body sent before, with the fingerprint of its row.
struct StoredRequest {
    std::string body;
    std::string fingerprint;
};

// Told, in order, what the service made of each stored request: delivered or rejected.
using AnswerVerdict = std::function<void(std::size_t index, Verdict verdict, const RowRefusal& answer)>;

// Sends stored bodies again, one request each in order, with the configuration's
// settings as they are now and each row's idempotency key. Fails as _send_to_api does at
// the first answer that is neither delivered nor rejected.
void _send_again(const std::vector<StoredRequest>& requests, const config::ApiConfig& stored, Logger& logger,
                 const DeliveryLimits& limits, const AnswerVerdict& told);

}  // namespace mlv::engine
