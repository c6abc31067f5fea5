#include "engine/delivery/idempotency_key.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace mlv::engine {

std::string idempotency_key(const std::vector<std::string>& fingerprints) {
    std::string text;
    for (const std::string& fingerprint : fingerprints) text += fingerprint + '\n';
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned int i = 0; i < length; ++i) {
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 0x0F];
    }
    return key;
}

}  // namespace mlv::engine
