#pragma once
// The single probes of the connectivity check. Each answers yes or no and never throws.

#include <chrono>
#include <string>

namespace mlv::engine {

// A TCP connection to an IPv4 (or bracket-free IPv6) address, closed at once.
bool tcp_connects(const std::string& address, int port, std::chrono::milliseconds timeout);

// Resolution of `host` to at least one IPv4 address by the system resolver.
bool resolves_to_ipv4(const std::string& host);

// A GET of `url` whose answer, without following redirects, has a 2xx status.
bool http_get_succeeds(const std::string& url, std::chrono::milliseconds timeout);

}  // namespace mlv::engine
