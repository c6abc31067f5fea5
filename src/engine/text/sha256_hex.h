#pragma once
// SHA-256 of a text as lower-case hexadecimal, whole or its first `bytes` bytes.

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/hex_text.h"

namespace mlv::engine {

inline std::string sha256_hex(std::string_view text, unsigned int bytes = 32) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fetched once: EVP_sha256() makes each digest look the algorithm up again, which
    // cost more than hashing a row (fingerprints are taken for every row of a batch).
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (sha256 == nullptr || EVP_Digest(text.data(), text.size(), digest, &length, sha256, nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return platform::hex_text(std::string_view(reinterpret_cast<const char*>(digest), std::min(bytes, length)));
}

}  // namespace mlv::engine
