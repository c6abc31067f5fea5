#pragma once
// A fingerprint of one fetched row: equal rows (names, kinds and exact values) give
// equal fingerprints, across runs and restarts.

#include <string>

#include "engine/values/value.h"

namespace mlv::engine {

// 32 lower-case hexadecimal digits (the first half of a SHA-256 of the row).
std::string row_fingerprint(const Row& row);

}  // namespace mlv::engine
