#include "config/base64url.h"

#include <algorithm>

#include <openssl/evp.h>

#include "config/secret_text.h"

namespace mlv::config {
namespace {

// OpenSSL speaks the standard alphabet; base64url differs in two characters.
std::string translate(std::string text, char from_62, char from_63, char to_62, char to_63) {
    for (char& c : text) {
        if (c == from_62) {
            c = to_62;
        } else if (c == from_63) {
            c = to_63;
        }
    }
    return text;
}

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return translate(std::move(text), '+', '/', '-', '_');
}

std::string base64_encode(std::string_view bytes) {
    return translate(base64url_encode(bytes), '-', '_', '+', '/');
}

std::optional<std::string> base64url_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const std::size_t data_end = text.find_last_not_of('=') + 1;
    const std::size_t padding = text.size() - data_end;
    if (padding > 2 || !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(data_end), in_alphabet)) {
        return std::nullopt;
    }
    // Keys pass through here: every copy is wiped.
    const SecretText standard(translate(std::string(text), '-', '_', '+', '/'));
    std::string bytes(3 * (text.size() / 4), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(standard.text().data()),
                                       static_cast<int>(standard.text().size()));
    if (length < 0) {
        wipe(bytes);
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    // Only the canonical text of these bytes is accepted, so that no two texts
    // decode to the same bytes.
    if (const SecretText canonical(base64url_encode(bytes)); canonical.text() != text) {
        wipe(bytes);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace mlv::config
