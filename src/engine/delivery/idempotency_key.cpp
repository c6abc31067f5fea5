/*
 * Hashes the fingerprints as one text; the line breaks keep "ab", "c" apart from "a", "bc".
 */
#include "engine/delivery/idempotency_key.h"

#include "engine/text/sha256_hex.h"

namespace mlv::engine {

std::string idempotency_key(const std::vector<std::string>& fingerprints) {
    std::string text;
    for (const std::string& fingerprint : fingerprints) text += fingerprint + '\n';
    return sha256_hex(text);
}

}  // namespace mlv::engine
