#include "engine/delivery/send_to_api.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>
#include <string>

#include "engine/delivery/delivery_failures.h"
#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/http_session.h"
#include "engine/delivery/oauth_token.h"
#include "engine/delivery/request_bodies.h"
#include "engine/delivery/url_mask.h"
#include "engine/http/retry_after.h"

namespace mlv::engine {
namespace {

// Only a 2xx says the service took the rows: a 3xx left over (no Location, a 303, a 304)
// or any other status is not a delivery.
bool delivered_status(long status) { return status >= 200 && status <= 299; }

// Statuses with which a service asks to be left alone for the time its Retry-After names.
constexpr std::array<long, 2> pause_statuses{429, 503};

std::string status_error(const HttpResponse& response) {
    std::string text = "HTTP " + std::to_string(response.status);
    if (!response.reason.empty()) text += " " + response.reason;
    return text;
}

[[noreturn]] void fail(const HttpResponse& response, const DeliveryLimits& limits) {
    const bool may_pause = std::find(pause_statuses.begin(), pause_statuses.end(), response.status) !=
                           pause_statuses.end();
    if (const auto asked = may_pause ? retry_after_seconds(response.retry_after, std::time(nullptr)) : 0; asked > 0)
        throw RetryLater(status_error(response), asked, std::min(asked, limits.retry_after_max_seconds));
    throw std::runtime_error(status_error(response));
}

bool send_batch(const std::vector<Payload>& payloads, const DeliverySettings& settings, HttpSession& session,
                BearerAuthorization& authorization, Logger& logger, const DeliveryLimits& limits,
                const AcceptedPayloads& accepted) {
    const auto response = authorization.send(session, batch_body(payloads, settings.content_type, settings.array_field));
    logger.log("Batch API " + settings.method + " " + masked_url(settings.url) + " \u2192 Status: " +
               std::to_string(response.status) + " (SSL verify=" + (settings.verify_ssl ? "True" : "False") + ")");
    if (!delivered_status(response.status)) fail(response, limits);
    if (accepted) accepted(0, payloads.size());
    return true;
}

bool send_one_by_one(const std::vector<Payload>& payloads, const DeliverySettings& settings, HttpSession& session,
                     BearerAuthorization& authorization, Logger& logger, const std::atomic<bool>& stop, const DeliveryLimits& limits,
                     const AcceptedPayloads& accepted) {
    const std::string count = std::to_string(payloads.size());
    const std::string target = " " + masked_url(settings.url) + " \u2192 ";
    std::size_t sent = 0;
    for (const Payload& payload : payloads) {
        if (stop.load()) break;
        const auto response = authorization.send(session, record_body(payload, settings.content_type));
        logger.log("[" + std::to_string(sent + 1) + "/" + count + "] " + settings.method + target +
                   std::to_string(response.status));
        if (!delivered_status(response.status)) fail(response, limits);
        if (accepted) accepted(sent, 1);
        ++sent;
    }
    logger.log("Successfully sent " + std::to_string(sent) + " records (one by one).");
    return sent == payloads.size();
}

}  // namespace

std::vector<PlannedRequest> planned_requests(const std::vector<Payload>& payloads, const config::Json& api_conf) {
    const DeliverySettings settings = read_delivery_settings(api_conf);
    std::vector<PlannedRequest> requests;
    const auto add = [&](std::string body) {
        requests.push_back(PlannedRequest{settings.method, settings.url, settings.headers, std::move(body)});
    };
    if (settings.batch_mode == "array") {
        add(batch_body(payloads, settings.content_type, settings.array_field));
        return requests;
    }
    for (const Payload& payload : payloads) add(record_body(payload, settings.content_type));
    return requests;
}

bool _send_to_api(const std::vector<Payload>& payloads, const config::Json& api_conf, Logger& logger,
                  const std::atomic<bool>& stop, const DeliveryLimits& limits, const AcceptedPayloads& accepted) {
    try {
        const DeliverySettings settings = read_delivery_settings(api_conf);
        SessionOptions options = session_options(settings, limits);
        BearerAuthorization authorization(api_conf, options);
        options.headers = authorization.with_token(std::move(options.headers));
        HttpSession session(std::move(options));
        if (settings.batch_mode == "array")
            return send_batch(payloads, settings, session, authorization, logger, limits, accepted);
        return send_one_by_one(payloads, settings, session, authorization, logger, stop, limits, accepted);
    } catch (const std::exception& error) {
        logger.log("API Error for " + masked_url(stored_url(api_conf)) + ": " + error.what());
        throw;
    }
}

}  // namespace mlv::engine
