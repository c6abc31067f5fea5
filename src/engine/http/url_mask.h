#pragma once
// What is shown of secrets wherever a URL, a header or a preview's body is shown: the
// whole user part of a URL, and every value whose name holds a secret word, as ***.

#include <string>
#include <string_view>

namespace mlv::engine {

// Parts of the names of headers, query parameters and literal body fields whose values
// are secrets. Matched anywhere in a name, ignoring ASCII letter case: "X-Amz-Signature",
// "auth_token", "api-key", "Set-Cookie".
inline constexpr std::string_view secret_name_words[] = {
    "auth", "code", "cookie", "credential", "key", "pass", "pwd", "secret", "session", "sig", "token",
};

// True when the name holds one of secret_name_words.
bool is_secret_name(std::string_view name);

// "https://user:secret@host/x?access_token=abc&a=1" -> "https://***@host/x?access_token=***&a=1":
// the user part as ***, and the value of each query parameter whose name, percent-decoded,
// is secret; anything else unchanged.
std::string masked_url(std::string_view url);

// *** when the header's name is secret (Authorization, X-Api-Key, Set-Cookie) or empty;
// otherwise the value.
std::string masked_header_value(std::string_view name, std::string_view value);

}  // namespace mlv::engine
