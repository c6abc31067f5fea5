#include "config/protection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "config/base64url.h"
#include "config/config_dir.h"
#include "config/fernet.h"
#include "config/installation.h"
#include "config/secret_text.h"
#include "config/setup_lock.h"
#include "platform/crypto_memory.h"
#include "platform/file_writes.h"
#include "platform/secure_random.h"

namespace mlvutil {
namespace {

namespace fs = std::filesystem;
using mlv::config::Json;
using mlv::config::SecretText;
using mlv::config::wipe;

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

// The pass phrase, or the reason there is none.
std::string checked_passphrase(std::string pass) {
    if (pass.empty()) {
        throw std::runtime_error("No key pass phrase: " + mlv::config::config_file("installation.json").string() +
                                 " holds none that can be read; restore its key_passphrase (key.dat was made with it)");
    }
    return pass;
}

using Digest = std::array<unsigned char, 32>;

// The data key last opened, kept on a page of its own (not dumped, not swapped), with a
// digest of the key file's bytes and the pass phrase it was opened with: a process that
// syncs all day pays scrypt again only when either changes, and keeps the pass phrase
// itself nowhere. Wiped when it is replaced or the process ends.
class OpenedKey {
public:
    // Calls `use` with the data key held by the bytes of key.dat.
    template <class Use>
    auto with_key(const std::string& bytes, const std::string& pass, const fs::path& path, Use&& use) {
        std::lock_guard lock(mutex_);
        const Digest opened_with = digest(bytes, pass);
        if (key_size_ == 0 || CRYPTO_memcmp(opened_with.data(), opened_with_.data(), opened_with.size()) != 0) {
            const SecretText key(unwrap(bytes, pass, path));
            keep_locked(opened_with, key.text());
        }
        return use(std::string_view(page_.data(), key_size_));
    }

    // A key file this process has just written.
    void keep(const std::string& bytes, const std::string& pass, const std::string& key) {
        std::lock_guard lock(mutex_);
        keep_locked(digest(bytes, pass), key);
    }

    void forget() {
        std::lock_guard lock(mutex_);
        forget_locked();
    }

private:
    static std::string unwrap(const std::string& bytes, const std::string& pass, const fs::path& path) {
        std::optional<std::string> wrapped;
        if (bytes.size() > salt_size) {
            const SecretText wrapping_key(derive_key(pass, bytes.substr(0, salt_size)));
            wrapped = mlv::config::fernet::decrypt(wrapping_key.text(), std::string_view(bytes).substr(salt_size));
        }
        auto key_bytes = wrapped ? mlv::config::base64url_decode(*wrapped) : std::nullopt;
        const bool whole = key_bytes && key_bytes->size() == derived_size;
        wipe(key_bytes);
        if (!whole) {
            wipe(wrapped);
            throw std::runtime_error("Cannot open the key file " + path.string() +
                                     ": it is damaged or was written under another key pass phrase "
                                     "(key_passphrase in installation.json)");
        }
        return std::move(*wrapped);
    }

    // SHA-256 over a salt of this process's own, the file's length and bytes, and the
    // pass phrase: equal only for the same pair, and no shortcut to the pass phrase.
    Digest digest(const std::string& bytes, const std::string& pass) const {
        using ContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
        const ContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        const std::uint64_t length = bytes.size();
        Digest result{};
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
            EVP_DigestUpdate(context.get(), salt_.data(), salt_.size()) != 1 ||
            EVP_DigestUpdate(context.get(), &length, sizeof length) != 1 ||
            EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
            EVP_DigestUpdate(context.get(), pass.data(), pass.size()) != 1 ||
            EVP_DigestFinal_ex(context.get(), result.data(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
        return result;
    }

    void keep_locked(const Digest& opened_with, const std::string& key) {
        forget_locked();
        if (key.size() > page_.size()) {
            throw std::runtime_error("The data key does not fit its page");
        }
        std::memcpy(page_.data(), key.data(), key.size());
        key_size_ = key.size();
        opened_with_ = opened_with;
    }

    void forget_locked() {
        OPENSSL_cleanse(page_.data(), page_.size());
        key_size_ = 0;
        opened_with_.fill(0);
    }

    std::mutex mutex_;
    const std::string salt_ = mlv::platform::random_bytes(salt_size);
    mlv::platform::KeyPage page_;
    std::size_t key_size_ = 0;
    Digest opened_with_{};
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

// The bytes of the key file this process has just written, its data key kept; or those
// of the one another program made first.
std::string create_key_file(const fs::path& path, const std::string& pass) {
    const std::string salt = mlv::platform::random_bytes(salt_size);
    const SecretText data_key(mlv::config::fernet::generate_key());
    const SecretText wrapping_key(derive_key(pass, salt));
    std::string content = salt + mlv::config::fernet::encrypt(wrapping_key.text(), data_key.text());
    if (mlv::platform::write_if_absent(path, content, mlv::platform::FileAccess::owner_only)) {
        opened_key().keep(content, pass, data_key.text());
        return content;
    }
    const auto winner = read_key_file(path);
    if (!winner) {
        throw std::runtime_error("Cannot read the key file " + path.string());
    }
    return *winner;
}

// Calls `use` with the data key; creates key.dat at the first use. key.dat only opens
// with the pass phrase it was made with: a missing one is never replaced by a new one
// while key.dat exists.
template <class Use>
auto with_data_key(Use&& use) {
    const fs::path path = get_key_file();
    if (const auto bytes = read_key_file(path)) {
        const SecretText pass(checked_passphrase(mlv::config::read_key_passphrase()));
        return opened_key().with_key(*bytes, pass.text(), path, use);
    }
    const mlv::config::SetupLock lock;
    const SecretText pass(checked_passphrase(mlv::config::load_installation_settings(lock).key_passphrase));
    auto bytes = read_key_file(path);
    if (!bytes) {
        bytes = create_key_file(path, pass.text());
    }
    return opened_key().with_key(*bytes, pass.text(), path, use);
}

// The well-formed UTF-8 byte sequences: a lead byte's range, the range of the byte after
// it, and the sequence's length; every later byte is 0x80-0xBF.
struct Utf8Form {
    unsigned char lead_low, lead_high, next_low, next_high;
    std::size_t length;
};
constexpr Utf8Form utf8_forms[] = {
    {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// Whether the bytes are well-formed UTF-8; read in place, since they are a credential.
bool is_utf8(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (std::size_t at = 0; at < text.size();) {
        const auto form = std::find_if(std::begin(utf8_forms), std::end(utf8_forms), [&](const Utf8Form& f) {
            return byte(at) >= f.lead_low && byte(at) <= f.lead_high;
        });
        if (form == std::end(utf8_forms) || text.size() - at < form->length) return false;
        for (std::size_t next = 1; next < form->length; ++next) {
            const unsigned char low = next == 1 ? form->next_low : 0x80;
            const unsigned char high = next == 1 ? form->next_high : 0xBF;
            if (byte(at + next) < low || byte(at + next) > high) return false;
        }
        at += form->length;
    }
    return true;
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
    // OpenSSL takes non-const pointers: copies, wiped after.
    const SecretText pass(password);
    std::string salt_bytes = salt;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(pass.text().data()),
                                          pass.text().size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt_bytes.data(), salt_bytes.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_end(),
    };
    std::string derived(derived_size, '\0');
    const bool derived_ok = context && EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(derived.data()),
                                                      derived.size(), params) == 1;
    const SecretText derived_key(std::move(derived));
    if (!derived_ok) {
        throw std::runtime_error("scrypt key derivation failed");
    }
    return mlv::config::base64url_encode(derived_key.text());
}

std::string generate_or_load_key() {
    return with_data_key([](std::string_view key) { return std::string(key); });
}

std::string encrypt_value(const std::string& value) {
    if (value.empty()) {
        return {};
    }
    return with_data_key(
        [&](std::string_view key) { return mlv::config::base64url_encode(mlv::config::fernet::encrypt(key, value)); });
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
        auto plain = with_data_key([&](std::string_view key) { return mlv::config::fernet::decrypt(key, *token); });
        if (plain && is_utf8(*plain)) {
            return std::move(*plain);
        }
        wipe(plain);
        return {};
    } catch (...) {
        return {};
    }
}

void forget_key() { opened_key().forget(); }

void encrypt_dict(Json& record) {
    for (const char* key : {"user", "password"}) {
        const auto found = record.find(key);
        if (found != record.end() && found->is_string()) {
            std::string protected_value = encrypt_value(found->get_ref<const std::string&>());
            wipe(found->get_ref<std::string&>());
            *found = std::move(protected_value);
        }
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
