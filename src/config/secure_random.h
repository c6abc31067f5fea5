#pragma once
// Bytes from the system's secure random source (OpenSSL RAND_bytes).

#include <cstddef>
#include <string>

namespace mlv::config {

// Throws std::runtime_error when the random source fails.
std::string random_bytes(std::size_t count);

// `count` random bytes as lower-case hexadecimal digits.
std::string random_hex(std::size_t count);

// A fresh hidden name for a temporary file written beside the file `file_name`.
std::string temp_file_name(const std::string& file_name);

}  // namespace mlv::config
