#include "engine/watermark/row_fingerprint.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <variant>

#include "engine/values/text_form.h"

namespace mlv::engine {
namespace {

// Length-prefixed parts, so that no two different rows write the same text.
void add_part(std::string& out, const std::string& part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}

}  // namespace

std::string row_fingerprint(const Row& row) {
    std::string canonical;
    for (const auto& [column, value] : row) {
        add_part(canonical, column);
        add_part(canonical, std::to_string(value.index()));
        const auto* bytes = std::get_if<Bytes>(&value);
        add_part(canonical, bytes != nullptr ? bytes->data : text_form(value));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(canonical.data(), canonical.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    constexpr char hex[] = "0123456789abcdef";
    std::string fingerprint;
    for (unsigned int i = 0; i < length / 2; ++i) {
        fingerprint += hex[digest[i] >> 4];
        fingerprint += hex[digest[i] & 0x0F];
    }
    return fingerprint;
}

}  // namespace mlv::engine
