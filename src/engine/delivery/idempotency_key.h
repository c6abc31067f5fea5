#pragma once
// The key a request carries in the configuration's `idempotency_header`: derived from
// the fingerprints of its rows in their order, so that the same rows sent again (after a
// time-out, a crash, a retry) carry the same key and different rows never share one.

#include <string>
#include <vector>

namespace mlv::engine {

// 64 lower-case hexadecimal digits: SHA-256 over the fingerprints, each ended by a line break.
std::string idempotency_key(const std::vector<std::string>& fingerprints);

}  // namespace mlv::engine
