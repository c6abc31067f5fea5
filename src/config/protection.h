#pragma once
// Protection of the stored database credentials with the installation's data key.

#include <filesystem>
#include <string>

#include "config/json_file.h"

namespace mlvutil {

std::filesystem::path get_key_file();

// The wrapping key: scrypt(passphrase, salt, N=16384, r=8, p=1, 32 bytes) in
// base64url with padding (44 characters).
std::string derive_key(const std::string& password, const std::string& salt);

// The data key (44 base64url characters); creates key.dat at the first use.
// key.dat and the pass phrase are read on every call; scrypt runs only when either
// differs from the last call's. Throws std::runtime_error when key.dat cannot be read,
// created or opened.
std::string generate_or_load_key();

// Wipes the data key kept in memory; for an exit that skips static destructors.
void forget_key();

// Empty text stays empty. Throws std::runtime_error when the key is unavailable.
std::string encrypt_value(const std::string& value);

// Never throws: any failure gives empty text.
std::string decrypt_value(const std::string& encrypted_value);

// A DatabaseConfig record's text `user` and `password` protected, in place. Throws
// std::runtime_error when the key is unavailable.
void encrypt_dict(mlv::config::Json& record);

// A copy of a DatabaseConfig record with non-empty `user` and `password` unprotected.
mlv::config::Json decrypt_dict(const mlv::config::Json& data);

}  // namespace mlvutil
