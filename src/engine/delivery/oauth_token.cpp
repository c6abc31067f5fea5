/*
 * Gets bearer tokens by the client credentials grant and puts them on delivery requests. The
 * settings are checked first; BearerAuthorization then asks bearer_token, which answers from a map
 * shared by the whole process or calls request_access_token and stores the result. A 401 on a
 * delivery request bypasses the map once and replaces the stored token. The map is touched only
 * under its mutex, and the token request itself runs outside it.
 */
#include "engine/delivery/oauth_token.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "config/base64url.h"
#include "config/protection.h"
#include "config/secret_text.h"
#include "engine/delivery/form_encoding.h"
#include "engine/http/url_mask.h"
#include "engine/text/blanks.h"
#include "engine/values/whole_number.h"

namespace mlv::engine {
namespace {

using config::Json;
using Clock = std::chrono::steady_clock;

// The longest a token is renewed before its expiry; a short-lived one is renewed a tenth
// of its life early instead.
constexpr long renewal_margin_seconds = 60;
// How much of the service's error texts goes into the log line.
constexpr std::size_t error_text_max = 300;

// A value of another type or one of blanks only counts as missing. The message names the key, not
// the value, so nothing of a secret reaches the log.
std::string required_text(const Json& auth, const char* key) {
    const auto found = auth.find(key);
    const std::string text = found != auth.end() && found->is_string() ? trimmed(found->get<std::string>()) : "";
    if (text.empty()) throw std::runtime_error(std::string("Invalid auth: ") + key + " is required");
    return text;
}

std::string optional_text(const Json& auth, const char* key) {
    const auto found = auth.find(key);
    return found != auth.end() && found->is_string() ? trimmed(found->get<std::string>()) : std::string();
}

bool has_authorization_header(const std::string& headers_text) {
    const Headers parsed = _parse_headers(headers_text);
    return std::any_of(parsed.begin(), parsed.end(),
                       [](const auto& header) { return same_name_ignoring_case(header.first, "Authorization"); });
}

// One line of the service's text, without control characters that would start lines of
// their own in the log.
std::string log_text(std::string text) {
    if (text.size() > error_text_max) text.resize(error_text_max);
    // The cast keeps the bytes of UTF-8 characters: as signed chars they would be negative and so
    // pass for control characters.
    std::replace_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return text;
}

// Gives an empty text for an answer that is not an object, a missing key or a value that is not a
// string, so callers can read any answer without a check of their own.
std::string field_text(const Json& answer, const char* key) {
    const auto found = answer.is_object() ? answer.find(key) : answer.end();
    return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string refusal(const std::string& masked_token_url, const HttpResponse& response, const Json& answer) {
    std::string text = "Token request to " + masked_token_url + " failed: HTTP " + std::to_string(response.status);
    if (!response.reason.empty()) text += " " + response.reason;
    const std::string error = field_text(answer, "error");
    const std::string description = field_text(answer, "error_description");
    if (!error.empty()) text += ": " + log_text(error);
    if (!description.empty()) text += " (" + log_text(description) + ")";
    return text;
}

// Parses without exceptions: a body that is not JSON, such as an HTML error page, becomes null,
// and the caller can still report the HTTP status.
Json parsed_answer(const std::string& body) {
    Json answer = Json::parse(body, nullptr, false);
    return answer.is_discarded() ? Json() : answer;
}

std::string token_form(const OAuthSettings& oauth, const std::string& secret) {
    std::string form = "grant_type=client_credentials";
    const auto add = [&form](const char* name, const std::string& value) {
        form += std::string("&") + name + "=";
        append_form_escaped(form, value);
    };
    if (!oauth.scope.empty()) add("scope", oauth.scope);
    // With HTTP Basic the credentials go in the header instead, so they are sent in one place
    // only.
    if (!oauth.basic_client_auth) {
        add("client_id", oauth.client_id);
        add("client_secret", secret);
    }
    return form;
}

// HTTP Basic of the form-encoded client_id and secret, as the token endpoint reads them.
std::string basic_credentials(const OAuthSettings& oauth, const std::string& secret) {
    std::string pair;
    // Escaping before joining keeps the separator unambiguous: a client_id of a:b becomes a%3Ab,
    // so the first colon in the pair is the one added here.
    append_form_escaped(pair, oauth.client_id);
    pair += ":";
    append_form_escaped(pair, secret);
    const config::SecretText kept(std::move(pair));
    return "Basic " + config::base64_encode(kept.text());
}

// Counts from `asked`, the moment before the request went out, so the time spent waiting for the
// answer shortens the kept life rather than stretching it. Without a usable expires_in there is no
// renewal time.
std::optional<Clock::time_point> renewal_time(const Json& answer, Clock::time_point asked) {
    const auto expires = answer.is_object() ? answer.find("expires_in") : answer.end();
    if (expires == answer.end()) return std::nullopt;
    const auto seconds = whole_number(*expires);
    if (!seconds) return std::nullopt;
    const long long life_ms = std::max<long long>(*seconds, 0) * 1000;
    // The margin is the smaller of 60 seconds and a tenth of the life: 3600 seconds renews after
    // 3540, 300 seconds after 270. A life of zero or less gives `asked` itself, so such a token is
    // not reused from the map.
    return asked + std::chrono::milliseconds(life_ms - std::min(renewal_margin_seconds * 1000LL, life_ms / 10));
}

// The tokens of the process, by everything that decides which token the endpoint gives.
struct KeptTokens {
    // Guards `tokens`; hold it for each lookup and store.
    std::mutex mutex;
    std::map<std::string, AccessToken> tokens;
};

KeptTokens& kept_tokens() {
    static KeptTokens kept;
    return kept;
}

// The JSON array quotes each part, so neighbouring texts cannot run together into the key of
// another configuration. verify_tls belongs to it so that a token fetched without certificate
// checks is not handed to a configuration that demands them. The secret enters in its stored,
// protected form.
std::string token_key(const OAuthSettings& oauth, const SessionOptions& delivery) {
    return Json::array({oauth.token_url, oauth.client_id, oauth.client_secret, oauth.scope, oauth.basic_client_auth,
                        delivery.verify_tls})
        .dump();
}

// `renew` skips the lookup, since the kept token is the one the service has just refused.
std::string bearer_token(const OAuthSettings& oauth, const SessionOptions& delivery, bool renew) {
    const std::string key = token_key(oauth, delivery);
    KeptTokens& kept = kept_tokens();
    if (!renew) {
        const std::lock_guard lock(kept.mutex);
        const auto found = kept.tokens.find(key);
        if (found != kept.tokens.end() && (!found->second.renew_at || Clock::now() < *found->second.renew_at))
            return found->second.value;
    }
    // Made without the lock, so a slow endpoint does not hold up callers that need other tokens.
    // Two callers that find nothing at the same time each fetch one, and the later store stays.
    AccessToken fresh = request_access_token(oauth, delivery);
    // Copied out before `fresh` is moved into the map.
    std::string value = fresh.value;
    const std::lock_guard lock(kept.mutex);
    kept.tokens[key] = std::move(fresh);
    return value;
}

}  // namespace

std::optional<OAuthSettings> read_oauth_settings(const config::ApiConfig& stored) {
    const Json& auth = stored.auth;
    if (auth.is_null()) return std::nullopt;
    if (!auth.is_object()) throw std::runtime_error("Invalid auth: not an object");
    const std::string type = optional_text(auth, "type");
    // A missing type reads as empty text and is refused here too.
    if (type != oauth2_client_credentials)
        throw std::runtime_error("Invalid auth type '" + log_text(type) + "': only '" +
                                 std::string(oauth2_client_credentials) + "' is known");
    OAuthSettings oauth;
    oauth.token_url = required_text(auth, "token_url");
    oauth.client_id = required_text(auth, "client_id");
    oauth.client_secret = required_text(auth, "client_secret");
    oauth.scope = optional_text(auth, "scope");
    const std::string client_auth = optional_text(auth, "client_auth");
    if (client_auth != "" && client_auth != "basic" && client_auth != "body")
        throw std::runtime_error("Invalid auth client_auth '" + log_text(client_auth) + "': use 'basic' or 'body'");
    // Basic is the default: an absent or empty client_auth counts as "basic".
    oauth.basic_client_auth = client_auth != "body";
    // with_token appends its header without looking for an existing one, so a configured
    // Authorization would be sent beside the bearer token. The name is compared without regard to
    // case.
    if (has_authorization_header(stored.headers))
        throw std::runtime_error("Invalid auth: an Authorization header is configured as well");
    return oauth;
}

AccessToken request_access_token(const OAuthSettings& oauth, SessionOptions delivery) {
    const std::string shown_url = masked_url(oauth.token_url);
    // The secret is decrypted only here, for the one request; an empty result ends the sign-in
    // before anything is sent.
    const config::SecretText secret(mlvutil::decrypt_value(oauth.client_secret));
    if (secret.text().empty())
        throw TokenNotObtained("Token request to " + shown_url +
                               " not made: client_secret is not protected with this installation's key");
    delivery.method = "POST";
    delivery.url = oauth.token_url;
    // Replaces the delivery's own headers, so that what is configured for the API does not go to
    // the token endpoint.
    delivery.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    if (oauth.basic_client_auth) delivery.headers.emplace_back("Authorization", basic_credentials(oauth, secret.text()));
    const config::SecretText form(token_form(oauth, secret.text()));
    const auto asked = Clock::now();
    HttpResponse response;
    // Building the session and sending are both covered, so a failure in either reaches the caller
    // as TokenNotObtained.
    try {
        HttpSession session(std::move(delivery));
        response = session.send(form.text());
    } catch (const std::exception& error) {
        throw TokenNotObtained("Token request to " + shown_url + " failed: " + error.what());
    }
    // Parsed before the status is judged because a refusal usually explains itself in the body.
    const Json answer = parsed_answer(response.body);
    if (response.status < 200 || response.status > 299) throw TokenNotObtained(refusal(shown_url, response, answer));
    AccessToken token{field_text(answer, "access_token"), renewal_time(answer, asked)};
    const std::string type = field_text(answer, "token_type");
    // The token goes into a header line, so blanks, control characters and DEL are refused. A
    // missing token_type is accepted; another type than Bearer is not.
    const bool usable = !token.value.empty() &&
                        std::none_of(token.value.begin(), token.value.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x21 || c == 0x7f; }) &&
                        (type.empty() || same_name_ignoring_case(type, "Bearer"));
    if (!usable)
        throw TokenNotObtained("Token request to " + shown_url + " failed: HTTP " + std::to_string(response.status) +
                                 ": the answer holds no bearer access_token");
    return token;
}

// `delivery` must hold the headers without a token: send builds the renewed headers from them.
BearerAuthorization::BearerAuthorization(std::optional<OAuthSettings> oauth, SessionOptions delivery)
    : oauth_(std::move(oauth)), delivery_(std::move(delivery)) {}

Headers BearerAuthorization::with_token(Headers headers) {
    if (oauth_) headers.emplace_back("Authorization", "Bearer " + bearer_token(*oauth_, delivery_, false));
    return headers;
}

HttpResponse BearerAuthorization::send(HttpSession& session, std::string_view body, const Headers& extra) {
    HttpResponse response = session.send(body, extra);
    // Without `oauth` a 401 is returned as it is, like any other answer.
    if (!oauth_ || response.status != 401) return response;
    // Starts from the configured headers, not those of the session, which still carry the refused
    // token. The session keeps the new headers for the requests that follow.
    Headers headers = delivery_.headers;
    headers.emplace_back("Authorization", "Bearer " + bearer_token(*oauth_, delivery_, true));
    session.set_headers(std::move(headers));
    // The same body and `extra` go out again, so an idempotency key among them stays the same.
    return session.send(body, extra);
}

}  // namespace mlv::engine
