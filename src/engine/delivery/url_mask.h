#pragma once
// Log lines show a URL with the password of its user information, and the values of
// query parameters whose names hold secrets, as ***; a preview shows the values of
// headers that carry credentials so too.

#include <string>
#include <string_view>

namespace mlv::engine {

// Query parameter names (compared ignoring ASCII letter case) whose values are masked.
inline constexpr std::string_view secret_query_names[] = {
    "access_token", "api_key", "apikey",        "auth",   "client_secret", "key",       "passwd",
    "password",     "pwd",     "refresh_token", "secret", "sig",           "signature", "token",
};

// "https://user:secret@host/x?token=abc&a=1" -> "https://user:***@host/x?token=***&a=1";
// anything else unchanged.
std::string masked_url(std::string_view url);

// The whole value as *** when the header's name holds a secret name or "cookie" in
// any letter case (Authorization, X-Api-Key, Set-Cookie); otherwise the value.
std::string masked_header_value(std::string_view name, std::string_view value);

}  // namespace mlv::engine
