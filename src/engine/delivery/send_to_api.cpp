/*
 * Delivers payloads to the configured API, as one array or one by one, and sends stored requests
 * again. Both sending functions read the settings, sign in, send, and turn each status into a
 * verdict: delivered and rejected rows are reported through callbacks, while a failed status
 * throws and ends the run. Callbacks run right after the answer they concern, so rows reported
 * before a failure stay reported. planned_requests builds the same bodies and idempotency keys
 * without sending.
 */
#include "engine/delivery/send_to_api.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>
#include <string>

#include "engine/delivery/delivery_settings.h"
#include "engine/delivery/idempotency_key.h"
#include "engine/delivery/oauth_token.h"
#include "engine/delivery/request_bodies.h"
#include "engine/http/delivery_failures.h"
#include "engine/http/http_session.h"
#include "engine/http/retry_after.h"
#include "engine/http/url_mask.h"

namespace mlv::engine {
namespace {

// Statuses with which a service asks to be left alone for the time its Retry-After names.
constexpr std::array<long, 2> pause_statuses{429, 503};

std::string status_error(const HttpResponse& response) {
    std::string text = "HTTP " + std::to_string(response.status);
    if (!response.reason.empty()) text += " " + response.reason;
    return text;
}

// Does not return, and the switches below rely on that: their failed case would otherwise run on
// into the delivered one.
[[noreturn]] void fail(const HttpResponse& response, const DeliveryLimits& limits) {
    const bool may_pause = std::find(pause_statuses.begin(), pause_statuses.end(), response.status) !=
                           pause_statuses.end();
    // RetryLater carries both the wait the service asked for and the wait capped by the limits:
    // 7200 asked with a maximum of 3600 gives 7200 and 3600. Other statuses, or no positive wait,
    // end in the plain error below.
    if (const auto asked = may_pause ? retry_after_seconds(response.retry_after, std::time(nullptr)) : 0; asked > 0)
        throw RetryLater(status_error(response), asked, std::min(asked, limits.retry_after_max_seconds));
    throw std::runtime_error(status_error(response));
}

RowRefusal refusal(const HttpResponse& response, std::string body) {
    return RowRefusal{response.status, response.reason, std::move(body),
                      response.body.substr(0, std::min(response.body.size(), refusal_answer_max_bytes))};
}

// The key of the rows from `first`, as a header; none without the header's name or the fingerprints.
Headers idempotency(const DeliverySettings& settings, const std::vector<std::string>& fingerprints, std::size_t first,
                    std::size_t count) {
    // Too few fingerprints for the range means no header at all, rather than a key that covers
    // only some of the rows.
    if (settings.idempotency_header.empty() || fingerprints.size() < first + count) return {};
    const auto from = fingerprints.begin() + static_cast<std::ptrdiff_t>(first);
    return {{settings.idempotency_header,
             idempotency_key(std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(count)))}};
}

// A "rejected" status without anyone to keep the rows fails like any other.
Verdict verdict_of(const HttpResponse& response, const DeliverySettings& settings, const DeliveryRows& rows) {
    const Verdict verdict = status_verdict(settings.status_handling, response.status);
    return verdict == Verdict::rejected && !rows.rejected ? Verdict::failed : verdict;
}

SessionOptions signed_in(BearerAuthorization& authorization, SessionOptions options) {
    options.headers = authorization.with_token(std::move(options.headers));
    return options;
}

// A configuration's requests with its sign-in, when it has one.
struct SignedInSession {
    // `authorization` takes a copy of the options before the token is added, and `session` then
    // takes them with it. An invalid `auth` or a failed sign-in therefore throws here, before any
    // payload is sent.
    SignedInSession(const config::ApiConfig& stored, SessionOptions options)
        : authorization(read_oauth_settings(stored), options), session(signed_in(authorization, std::move(options))) {}

    HttpResponse send(std::string_view body, const Headers& extra) { return authorization.send(session, body, extra); }

    // Must stay declared before `session`: members are built in this order, and the session's
    // headers come from it.
    BearerAuthorization authorization;
    HttpSession session;
};

// What one call of _send_to_api shares with its helpers. It holds references only, so it must not
// outlive that call, and it is filled by position, so the order of the fields matters.
struct Sending {
    const std::vector<Payload>& payloads;
    const DeliverySettings& settings;
    SignedInSession& session;
    Logger& logger;
    const std::atomic<bool>& stop;
    const DeliveryLimits& limits;
    const AcceptedPayloads& accepted;
    const DeliveryRows& rows;
};

// The payloads from `first` as one array; a refused array is halved and each half sent
// again, down to single rows, so that only the refused rows are set aside. False when
// `stop` ended the halving early.
bool send_batch(const Sending& to, std::size_t first, std::size_t count) {
    const auto from = to.payloads.begin() + static_cast<std::ptrdiff_t>(first);
    std::string body = batch_body(std::vector<Payload>(from, from + static_cast<std::ptrdiff_t>(count)),
                                  to.settings.content_type, to.settings.array_field);
    // The key covers just this range, so each half of a refused array carries a key of its own.
    const auto response = to.session.send(body, idempotency(to.settings, to.rows.fingerprints, first, count));
    // Only halves name their rows in the log, counted from 1: `first` 2 and `count` 2 out of 4
    // read "(rows 3-4 of 4)".
    const bool part = count < to.payloads.size();
    to.logger.log("Batch API " +
                  (part ? "(rows " + std::to_string(first + 1) + "-" + std::to_string(first + count) + " of " +
                              std::to_string(to.payloads.size()) + ") "
                        : std::string()) +
                  to.settings.method + " " + masked_url(to.settings.url) +
                  " \u2192 Status: " + std::to_string(response.status) +
                  " (SSL verify=" + (to.settings.verify_ssl ? "True" : "False") + ")");
    switch (verdict_of(response, to.settings, to.rows)) {
    case Verdict::failed: fail(response, to.limits);
    case Verdict::delivered:
        if (to.accepted) to.accepted(first, count);
        return true;
    // Leaves the switch for the halving below.
    case Verdict::rejected: break;
    }
    // An empty array that is refused has no row to set aside, and halving zero would recurse
    // without end.
    if (count == 0) fail(response, to.limits);
    if (count == 1) {
        to.rows.rejected(first, refusal(response, std::move(body)));
        return true;
    }
    // An odd count puts the extra row in the second half: 5 splits into 2 and 3. With 4 rows of
    // which only the third is refused, the requests cover rows 1-4, 1-2, 3-4, 3 and 4, five in
    // all.
    const std::size_t half = count / 2;
    // `stop` is read before each half, so a request under way is finished first. Rows not yet
    // settled are then reported to neither callback.
    if (to.stop.load() || !send_batch(to, first, half) || to.stop.load()) return false;
    return send_batch(to, first + half, count - half);
}

bool send_one_by_one(const Sending& to) {
    const std::string count = std::to_string(to.payloads.size());
    const std::string target = " " + masked_url(to.settings.url) + " \u2192 ";
    // Counts the payloads answered, refused ones included, and is also the index of the current
    // one; `delivered` counts only those accepted.
    std::size_t sent = 0;
    std::size_t delivered = 0;
    for (const Payload& payload : to.payloads) {
        // Leaves the loop with `sent` short of the total, which makes the result false.
        if (to.stop.load()) break;
        std::string body = record_body(payload, to.settings.content_type);
        const auto response = to.session.send(body, idempotency(to.settings, to.rows.fingerprints, sent, 1));
        to.logger.log("[" + std::to_string(sent + 1) + "/" + count + "] " + to.settings.method + target +
                      std::to_string(response.status));
        switch (verdict_of(response, to.settings, to.rows)) {
        case Verdict::failed: fail(response, to.limits);
        case Verdict::delivered:
            if (to.accepted) to.accepted(sent, 1);
            ++delivered;
            break;
        case Verdict::rejected: to.rows.rejected(sent, refusal(response, std::move(body))); break;
        }
        // Runs for refused payloads too; otherwise the later callbacks and fingerprints would
        // point at the wrong rows.
        ++sent;
    }
    // Also written after a stop, with the number so far; a failed status throws past it.
    to.logger.log("Successfully sent " + std::to_string(delivered) + " records (one by one).");
    return sent == to.payloads.size();
}

}  // namespace

// Makes no sign-in, so the headers hold no bearer token. In array mode there is one request even
// for no payloads, and the halving that a refusal would cause does not show.
std::vector<PlannedRequest> planned_requests(const std::vector<Payload>& payloads, const config::ApiConfig& stored,
                                             const std::vector<std::string>& fingerprints) {
    const DeliverySettings settings = read_delivery_settings(stored);
    std::vector<PlannedRequest> requests;
    const auto add = [&](std::string body, std::size_t first, std::size_t count) {
        Headers headers = settings.headers;
        for (auto& header : idempotency(settings, fingerprints, first, count)) headers.push_back(std::move(header));
        requests.push_back(PlannedRequest{settings.method, settings.url, std::move(headers), std::move(body)});
    };
    if (settings.batch_mode == "array") {
        add(batch_body(payloads, settings.content_type, settings.array_field), 0, payloads.size());
        return requests;
    }
    for (std::size_t i = 0; i < payloads.size(); ++i) add(record_body(payloads[i], settings.content_type), i, 1);
    return requests;
}

bool _send_to_api(const std::vector<Payload>& payloads, const config::ApiConfig& stored, Logger& logger,
                  const std::atomic<bool>& stop, const DeliveryLimits& limits, const AcceptedPayloads& accepted,
                  const DeliveryRows& rows) {
    try {
        // Read inside the try so that a faulty configuration is logged like a failed request. The
        // handler uses stored.url because the settings may not exist by then.
        const DeliverySettings settings = read_delivery_settings(stored);
        SignedInSession session(stored, session_options(settings, limits));
        const Sending to{payloads, settings, session, logger, stop, limits, accepted, rows};
        if (settings.batch_mode == "array") return send_batch(to, 0, payloads.size());
        return send_one_by_one(to);
    } catch (const std::exception& error) {
        logger.log("API Error for " + masked_url(stored.url) + ": " + error.what());
        // Rethrows the same exception object, so the caller can still tell RetryLater or
        // TokenNotObtained from other errors.
        throw;
    }
}

// Sends the stored bodies exactly as they are, without building them from rows again. A failed
// status ends the loop, leaving the later requests unsent and the earlier ones already told.
void _send_again(const std::vector<StoredRequest>& requests, const config::ApiConfig& stored, Logger& logger,
                 const DeliveryLimits& limits, const AnswerVerdict& told) {
    try {
        const DeliverySettings settings = read_delivery_settings(stored);
        SignedInSession session(stored, session_options(settings, limits));
        const std::string target = " " + masked_url(settings.url) + " \u2192 ";
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // The key of a single fingerprint equals the one this row got when it was first sent
            // alone, so the service can recognise the repeat.
            const auto response = session.send(requests[i].body,
                                               idempotency(settings, {requests[i].fingerprint}, 0, 1));
            logger.log("Retry [" + std::to_string(i + 1) + "/" + std::to_string(requests.size()) + "] " +
                       settings.method + target + std::to_string(response.status));
            // Uses the plain verdict, not verdict_of, because `told` hears of rejected answers
            // here and no DeliveryRows is involved.
            const Verdict verdict = status_verdict(settings.status_handling, response.status);
            if (verdict == Verdict::failed) fail(response, limits);
            // The refusal record is filled for a delivered answer too; the verdict tells the two
            // apart.
            told(i, verdict, refusal(response, requests[i].body));
        }
    } catch (const std::exception& error) {
        logger.log("API Error for " + masked_url(stored.url) + ": " + error.what());
        throw;
    }
}

}  // namespace mlv::engine
