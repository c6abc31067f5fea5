#pragma once
// Scheme, host and port of a URL, read by libcurl's URL parser.

#include <string>

namespace mlv::engine {

struct UrlOrigin {
    std::string scheme;  // lower case
    std::string host;
    std::string port;  // the scheme's default port when the URL names none; empty for unknown schemes
    bool operator==(const UrlOrigin&) const = default;
};

// Throws std::runtime_error naming the parser's complaint for a URL it rejects,
// including one without a scheme.
UrlOrigin url_origin(const std::string& url);

}  // namespace mlv::engine
