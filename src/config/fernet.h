#pragma once
// Fernet tokens as the published Fernet format defines them: version 0x80, an
// 8-byte big-endian time stamp, a 16-byte IV, AES-128-CBC with PKCS#7 padding and an
// HMAC-SHA256 over all of that, written in base64url with padding. A key is 32
// bytes in base64url (44 characters): signing key first, encryption key second.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mlv::config::fernet {

// A new random key.
std::string generate_key();

// The token of `plaintext` under `key`, stamped with the current time and a fresh
// IV. Throws std::runtime_error for a key that is not a Fernet key.
std::string encrypt(std::string_view key, std::string_view plaintext);

// The token with a given time stamp and IV (16 bytes), for reproducible tokens.
std::string encrypt_with(std::string_view key, std::string_view plaintext, std::uint64_t timestamp,
                         std::string_view iv);

// The plaintext of `token` under `key`; nullopt when the key is not a Fernet key
// or the token is malformed, altered or made under another key. No age limit.
std::optional<std::string> decrypt(std::string_view key, std::string_view token);

}  // namespace mlv::config::fernet
