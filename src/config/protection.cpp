#include "config/protection.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "config/base64url.h"
#include "config/config_dir.h"
#include "config/fernet.h"
#include "config/installation.h"
#include "config/setup_lock.h"
#include "platform/file_writes.h"
#include "platform/secure_random.h"

namespace mlvutil {
namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

constexpr std::size_t salt_size = 16;
// Wrapping keys and data keys are both Fernet keys of 32 bytes.
constexpr std::size_t derived_size = 32;
constexpr std::uint64_t scrypt_n = 16384;
constexpr std::uint32_t scrypt_r = 8;
constexpr std::uint32_t scrypt_p = 1;

// The bytes of key.dat, or nothing when it does not exist.
std::optional<std::string> read_key_file(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error) && !error) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    try {
        if (in) {
            return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    } catch (const std::ios_base::failure&) {
        // A read error, such as a folder in the file's place.
    }
    throw std::runtime_error("Cannot read the key file " + path.string());
}

std::string passphrase(const mlv::config::InstallationSettings& settings) {
    if (settings.key_passphrase.empty()) {
        throw std::runtime_error("No key pass phrase: " + mlv::config::config_file("installation.json").string() +
                                 " holds none that can be read; restore its key_passphrase (key.dat was made with it)");
    }
    return settings.key_passphrase;
}

void wipe(std::string& secret) {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// The data key last opened, with the key file's bytes and the pass phrase it was opened
// with: a process that syncs all day pays scrypt again only when either changes. Kept in
// this process's memory only, and wiped when it is replaced or the process ends.
class OpenedKey {
public:
    // The data key held by the bytes of key.dat.
    std::string open(const std::string& bytes, const std::string& pass, const fs::path& path) {
        std::lock_guard lock(mutex_);
        if (key_.empty() || bytes != file_bytes_ || pass != pass_) {
            std::string key = unwrap(bytes, pass, path);
            keep_locked(bytes, pass, std::move(key));
        }
        return key_;
    }

    // A key file this process has just written.
    void keep(const std::string& bytes, const std::string& pass, std::string key) {
        std::lock_guard lock(mutex_);
        keep_locked(bytes, pass, std::move(key));
    }

    void forget() {
        std::lock_guard lock(mutex_);
        forget_locked();
    }

private:
    static std::string unwrap(const std::string& bytes, const std::string& pass, const fs::path& path) {
        const auto wrapped = bytes.size() > salt_size
                                 ? mlv::config::fernet::decrypt(derive_key(pass, bytes.substr(0, salt_size)),
                                                                std::string_view(bytes).substr(salt_size))
                                 : std::nullopt;
        const auto key_bytes = wrapped ? mlv::config::base64url_decode(*wrapped) : std::nullopt;
        if (!key_bytes || key_bytes->size() != derived_size) {
            throw std::runtime_error("Cannot open the key file " + path.string() +
                                     ": it is damaged or was written under another key pass phrase "
                                     "(key_passphrase in installation.json)");
        }
        return *wrapped;
    }

    void keep_locked(const std::string& bytes, const std::string& pass, std::string key) {
        forget_locked();
        file_bytes_ = bytes;
        pass_ = pass;
        key_ = std::move(key);
    }

    void forget_locked() {
        wipe(key_);
        wipe(pass_);
        file_bytes_.clear();
    }

    std::mutex mutex_;
    std::string file_bytes_;
    std::string pass_;
    std::string key_;
};

OpenedKey& opened_key() {
    // Never destroyed, since a detached sync thread may still use it while the process
    // ends; the key is wiped at a normal exit all the same.
    static OpenedKey* const opened = [] {
        std::atexit([] { opened_key().forget(); });
        return new OpenedKey;
    }();
    return *opened;
}

std::string create_key_file(const fs::path& path, const std::string& pass) {
    const std::string salt = mlv::platform::random_bytes(salt_size);
    const std::string data_key = mlv::config::fernet::generate_key();
    const std::string content = salt + mlv::config::fernet::encrypt(derive_key(pass, salt), data_key);
    if (mlv::platform::write_if_absent(path, content, mlv::platform::FileAccess::owner_only)) {
        opened_key().keep(content, pass, data_key);
        return data_key;
    }
    // Another program made the key first; its key is the installation's key.
    const auto winner = read_key_file(path);
    if (!winner) {
        throw std::runtime_error("Cannot read the key file " + path.string());
    }
    return opened_key().open(*winner, pass, path);
}

// Whether the bytes are well-formed UTF-8.
bool is_utf8(const std::string& text) {
    try {
        static_cast<void>(Json(text).dump());
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

}  // namespace

fs::path get_key_file() {
    mlv::config::ensure_dirs();
    return mlv::config::config_file("key.dat");
}

std::string derive_key(const std::string& password, const std::string& salt) {
    using KdfPtr = std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)>;
    using ContextPtr = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;
    const KdfPtr kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_SCRYPT, nullptr), EVP_KDF_free);
    const ContextPtr context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, EVP_KDF_CTX_free);
    std::uint64_t n = scrypt_n;
    std::uint32_t r = scrypt_r;
    std::uint32_t p = scrypt_p;
    std::string pass = password;
    std::string salt_bytes = salt;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, pass.data(), pass.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt_bytes.data(), salt_bytes.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_end(),
    };
    std::string derived(derived_size, '\0');
    if (!context ||
        EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(derived.data()), derived.size(), params) != 1) {
        throw std::runtime_error("scrypt key derivation failed");
    }
    return mlv::config::base64url_encode(derived);
}

std::string generate_or_load_key() {
    const fs::path path = get_key_file();
    // key.dat only opens with the pass phrase it was made with: a missing one is never
    // replaced by a new one here.
    if (const auto bytes = read_key_file(path)) {
        return opened_key().open(*bytes, passphrase(mlv::config::read_installation_settings()), path);
    }
    const mlv::config::SetupLock lock;
    const std::string pass = passphrase(mlv::config::load_installation_settings(lock));
    if (const auto bytes = read_key_file(path)) {
        return opened_key().open(*bytes, pass, path);
    }
    return create_key_file(path, pass);
}

std::string encrypt_value(const std::string& value) {
    if (value.empty()) {
        return {};
    }
    return mlv::config::base64url_encode(mlv::config::fernet::encrypt(generate_or_load_key(), value));
}

std::string decrypt_value(const std::string& encrypted_value) {
    if (encrypted_value.empty()) {
        return {};
    }
    try {
        const auto token = mlv::config::base64url_decode(encrypted_value);
        if (!token) {
            return {};
        }
        const auto plain = mlv::config::fernet::decrypt(generate_or_load_key(), *token);
        return plain && is_utf8(*plain) ? *plain : std::string();
    } catch (...) {
        return {};
    }
}

void forget_key() { opened_key().forget(); }

void encrypt_dict(Json& record) {
    for (const char* key : {"user", "password"}) {
        const auto found = record.find(key);
        if (found != record.end() && found->is_string()) *found = encrypt_value(found->get<std::string>());
    }
}

Json decrypt_dict(const Json& data) {
    Json copy = data;
    if (!copy.is_object()) {
        return copy;
    }
    for (const char* key : {"user", "password"}) {
        const auto found = copy.find(key);
        if (found != copy.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
            *found = decrypt_value(found->get<std::string>());
        }
    }
    return copy;
}

}  // namespace mlvutil
