#pragma once
// The system resolver.

#include <string>

namespace mlv::platform {

// Whether the system resolver finds at least one IPv4 address for `host`.
bool resolves_to_ipv4(const std::string& host);

}  // namespace mlv::platform
