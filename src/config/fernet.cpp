/*
 * Builds and opens authenticated, encrypted text tokens, keeping no state between calls. Both
 * directions first split the key into a signing half and an encryption half. Encryption lays out
 * version, time stamp, IV and ciphertext, computes the HMAC over those bytes and encodes the whole
 * as base64url. Decryption goes the other way and checks the HMAC before it runs AES, so an
 * altered token is refused before its padding is looked at.
 */
#include "config/fernet.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "config/base64url.h"
#include "config/secret_text.h"
#include "platform/secure_random.h"

namespace mlv::config::fernet {
namespace {

constexpr unsigned char version = 0x80;
constexpr std::size_t key_size = 32;
constexpr std::size_t half_key = 16;
constexpr std::size_t stamp_size = 8;
constexpr std::size_t iv_size = 16;
constexpr std::size_t block_size = 16;
constexpr std::size_t mac_size = 32;
// 1 + 8 + 16 = 25, so the ciphertext starts at byte 25.
constexpr std::size_t header_size = 1 + stamp_size + iv_size;

// Every copy is wiped when it goes.
struct Keys {
    std::string signing;
    std::string encryption;
    ~Keys() {
        wipe(signing);
        wipe(encryption);
    }
};

std::optional<Keys> split_key(std::string_view key) {
    auto bytes = base64url_decode(key);
    std::optional<Keys> keys;
    // Only exactly 32 decoded bytes make a key; anything else leaves `keys` empty, which
    // encryption turns into an exception and decryption into nullopt.
    if (bytes && bytes->size() == key_size) {
        keys.emplace();
        keys->signing = bytes->substr(0, half_key);
        keys->encryption = bytes->substr(half_key);
    }
    // Both halves are copies by now, so the joined key bytes need not outlive the split.
    wipe(bytes);
    return keys;
}

const unsigned char* raw(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

std::string mac(const std::string& signing_key, std::string_view data) {
    std::string out(mac_size, '\0');
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), signing_key.data(), static_cast<int>(signing_key.size()), raw(data), data.size(),
             reinterpret_cast<unsigned char*>(out.data()), &length) == nullptr ||
        length != mac_size) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CBC with PKCS#7 padding in either direction; nullopt when OpenSSL
// refuses, which for decryption means bad padding.
std::optional<std::string> aes_cbc(bool encrypting, const std::string& key, std::string_view iv,
                                   std::string_view input) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes become 16, and 16 become
    // 32.
    std::string output(input.size() + block_size, '\0');
    int length = 0;
    int final_length = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, raw(key), raw(iv), encrypting ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), out, &length, raw(input), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + length, &final_length) != 1) {
        // A failed decryption may already have written plaintext blocks here.
        wipe(output);
        return std::nullopt;
    }
    // Cuts the spare room off; after decryption this also drops the padding.
    output.resize(static_cast<std::size_t>(length + final_length));
    return output;
}

std::uint64_t now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string generate_key() {
    const SecretText bytes(platform::random_bytes(key_size));
    return base64url_encode(bytes.text());
}

std::string encrypt(std::string_view key, std::string_view plaintext) {
    return encrypt_with(key, plaintext, now(), platform::random_bytes(iv_size));
}

std::string encrypt_with(std::string_view key, std::string_view plaintext, std::uint64_t timestamp,
                         std::string_view iv) {
    const auto keys = split_key(key);
    if (!keys) {
        throw std::runtime_error("Not a Fernet key");
    }
    // OpenSSL reads 16 bytes from the bare pointer whatever the view's length, so a shorter IV
    // would be read past its end.
    if (iv.size() != iv_size) {
        throw std::invalid_argument("A Fernet IV has 16 bytes");
    }
    const auto ciphertext = aes_cbc(true, keys->encryption, iv, plaintext);
    if (!ciphertext) {
        throw std::runtime_error("AES-128-CBC encryption failed");
    }
    std::string token(1, static_cast<char>(version));
    // Highest byte first: a stamp of 258 (0x0102) ends in the bytes 01 02.
    for (int shift = 56; shift >= 0; shift -= 8) {
        token += static_cast<char>((timestamp >> shift) & 0xff);
    }
    token += iv;
    token += *ciphertext;
    // The HMAC is computed before it is appended, so it covers everything written so far; any new
    // field has to go in above this line.
    token += mac(keys->signing, token);
    return base64url_encode(token);
}

std::optional<std::string> decrypt(std::string_view key, std::string_view token) {
    const auto keys = split_key(key);
    const auto data = base64url_decode(token);
    // The smallest token is 25 + 16 + 32 = 73 bytes, since even an empty plaintext fills one
    // padded block. The size test must come first: for shorter data the subtraction after it would
    // wrap around.
    if (!keys || !data || data->size() < header_size + block_size + mac_size ||
        (data->size() - header_size - mac_size) % block_size != 0 ||
        static_cast<unsigned char>(data->front()) != version) {
        return std::nullopt;
    }
    const std::string_view signed_part = std::string_view(*data).substr(0, data->size() - mac_size);
    const std::string expected = mac(keys->signing, signed_part);
    // Compares in constant time, so the duration doesn't tell how many leading bytes matched.
    if (CRYPTO_memcmp(expected.data(), data->data() + signed_part.size(), mac_size) != 0) {
        return std::nullopt;
    }
    // The IV lies at byte 9, after version and time stamp. The stamp is covered by the HMAC but
    // not otherwise read.
    return aes_cbc(false, keys->encryption, signed_part.substr(1 + stamp_size, iv_size),
                   signed_part.substr(header_size));
}

}  // namespace mlv::config::fernet
