#pragma once
// Sign-in to an HR service by OAuth 2.0 client credentials: the configuration's `auth`,
// the token request, and the bearer tokens the process keeps until shortly before they
// expire.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "config/records.h"
#include "engine/http/delivery_failures.h"
#include "engine/http/headers.h"
#include "engine/http/http_session.h"

namespace mlv::engine {

inline constexpr std::string_view oauth2_client_credentials = "oauth2_client_credentials";

struct OAuthSettings {
    std::string token_url;  // trimmed
    std::string client_id;
    std::string client_secret;      // the protected form, as stored
    std::string scope;              // empty: none sent
    bool basic_client_auth = true;  // "basic": HTTP Basic; "body": client_id and client_secret in the form
};

// The configuration's `auth`; nullopt when absent or null. Throws std::runtime_error for
// an `auth` that is not an object, an unknown type or client_auth, a missing token_url,
// client_id or client_secret, or an Authorization header configured beside it.
std::optional<OAuthSettings> read_oauth_settings(const config::ApiConfig& stored);

struct AccessToken {
    std::string value;
    // When to ask for a new one; nullopt (no expires_in) keeps it until a 401.
    std::optional<std::chrono::steady_clock::time_point> renew_at;
};

// No token could be had: the sign-in of one configuration failed, and the run goes on
// with the next.
class TokenNotObtained : public DeliveryAbandoned {
public:
    using DeliveryAbandoned::DeliveryAbandoned;
};

// Asks the token endpoint for a token, once, within the limits and TLS setting of
// `delivery` (its method, URL and headers are replaced). Any failure throws
// TokenNotObtained naming the masked token URL and the reason: for a refusal the status
// and the service's error and error_description.
AccessToken request_access_token(const OAuthSettings& oauth, SessionOptions delivery);

// A configuration's Authorization header over its delivery session: a kept token while it
// is fresh, a new one otherwise, and one renewal when a request is answered 401.
class BearerAuthorization {
public:
    // Does nothing without `oauth` (a configuration without `auth`).
    BearerAuthorization(std::optional<OAuthSettings> oauth, SessionOptions delivery);

    // `headers` with "Authorization: Bearer ..." added (a token fetched when none is kept).
    Headers with_token(Headers headers);

    // Sends through `session` (made with with_token's headers), with `extra` headers for
    // this send only; a 401 renews the token and sends once more, and that answer stands.
    HttpResponse send(HttpSession& session, std::string_view body, const Headers& extra = {});

private:
    std::optional<OAuthSettings> oauth_;
    SessionOptions delivery_;
};

}  // namespace mlv::engine
