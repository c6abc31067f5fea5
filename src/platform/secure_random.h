#pragma once
// Bytes from the secure random source (OpenSSL RAND_bytes).

#include <cstddef>
#include <string>

namespace mlv::platform {

// Throws std::runtime_error when the random source fails.
std::string random_bytes(std::size_t count);

// `count` random bytes as lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

}  // namespace mlv::platform
