#include "config/installation.h"

#include <array>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <openssl/evp.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/secret_text.h"
#include "config/setup_lock.h"
#include "platform/secure_random.h"

namespace mlv::config {
namespace {

namespace fs = std::filesystem;

using S = InstallationSettings;

// Defaults for every setting; the struct's own initialisers give the rest.
const InstallationSettings defaults{
    .key_passphrase = "",
    .resolver_endpoints = {"8.8.8.8", "1.1.1.1", "9.9.9.9"},
    .resolution_host = "www.google.com",
    .probe_url = "http://connectivitycheck.gstatic.com/generate_204",
};

struct Setting {
    std::string_view key;
    std::variant<std::string S::*, std::vector<std::string> S::*, int S::*> member;
};

const Setting settings[] = {
    {"key_passphrase", &S::key_passphrase},
    {"resolver_endpoints", &S::resolver_endpoints},
    {"resolution_host", &S::resolution_host},
    {"probe_url", &S::probe_url},
    {"db_connect_timeout", &S::db_connect_timeout},
    {"db_query_timeout", &S::db_query_timeout},
    {"admin_group", &S::admin_group},
    {"pam_service", &S::pam_service},
    {"http_answer_max_bytes", &S::http_answer_max_bytes},
    {"http_request_deadline", &S::http_request_deadline},
    {"http_retry_after_max", &S::http_retry_after_max},
    {"month_drain_days", &S::month_drain_days},
    {"log_max_bytes", &S::log_max_bytes},
    {"log_backup_count", &S::log_backup_count},
    {"stall_warning_minutes", &S::stall_warning_minutes},
    {"future_tolerance_seconds", &S::future_tolerance_seconds},
    {"catch_up_seconds", &S::catch_up_seconds},
};

constexpr std::string_view passphrase_key = "key_passphrase";
constexpr std::size_t passphrase_length = 17;
constexpr std::string_view passphrase_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The stored value when it has the setting's type, else nothing.
std::optional<std::string> as_text(const Json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

std::optional<std::vector<std::string>> as_text_list(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const Json& item : value) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::optional<int> as_int(const Json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::optional(static_cast<int>(number))
                   : std::nullopt;
    }
    const auto number = value.get<std::int64_t>();
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
               ? std::optional(static_cast<int>(number))
               : std::nullopt;
}

template <class T>
std::optional<T> stored_as(const Json& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return as_text(value);
    } else if constexpr (std::is_same_v<T, int>) {
        return as_int(value);
    } else {
        return as_text_list(value);
    }
}

InstallationSettings read_settings(const Json& stored) {
    InstallationSettings result = defaults;
    for (const Setting& setting : settings) {
        const auto found = stored.find(setting.key);
        if (found == stored.end()) {
            continue;
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(result.*member)>;
                if (auto value = stored_as<T>(*found)) {
                    result.*member = std::move(*value);
                }
            },
            setting.member);
    }
    return result;
}

// The stored object; an empty one when the file is missing, nothing when it exists
// but cannot be read as an object (it must then be left for the administrator).
std::optional<Json> read_stored(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error) && !error) {
        return Json::object();
    }
    Json stored = load_json(path, Json());
    return stored.is_object() ? std::optional(std::move(stored)) : std::nullopt;
}

bool has_passphrase(const InstallationSettings& settings) { return !settings.key_passphrase.empty(); }

// Capital letters and digits, each drawn without bias: bytes at or above the
// largest multiple of the alphabet's size are discarded.
std::string generate_passphrase() {
    constexpr auto limit = static_cast<unsigned char>(256 - 256 % passphrase_alphabet.size());
    std::string passphrase;
    while (passphrase.size() < passphrase_length) {
        for (const char byte : platform::random_bytes(passphrase_length)) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < limit && passphrase.size() < passphrase_length) {
                passphrase += passphrase_alphabet[value % passphrase_alphabet.size()];
            }
        }
    }
    return passphrase;
}

fs::path settings_file() { return config_file("installation.json"); }

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

// The file's text holds the pass phrase: the cache keeps its SHA-256 instead.
Digest digest_of(const std::string& text) {
    Digest digest{};
    if (EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

}  // namespace

InstallationSettings load_installation_settings(const SetupLock&) {
    const fs::path path = settings_file();
    std::optional<Json> stored = read_stored(path);
    if (!stored) {
        return defaults;
    }
    InstallationSettings result = read_settings(*stored);
    if (!has_passphrase(result)) {
        result.key_passphrase = generate_passphrase();
        (*stored)[passphrase_key] = result.key_passphrase;
        save_json(path, *stored);
    }
    return result;
}

InstallationSettings read_installation_settings() {
    // The settings of the content last read, known by its digest: a hand edit is seen at
    // the next call, and an unchanged file costs one read, no parse. A changed one is
    // read the usual way, outside the lock, since a damaged file is reported to the
    // log, which reads the settings in turn.
    struct Content {
        fs::path path;
        bool exists;
        std::optional<Digest> digest;
        bool operator==(const Content&) const = default;
    };
    static std::mutex mutex;
    static std::optional<std::pair<Content, InstallationSettings>> last;
    const fs::path path = settings_file();
    StoredText stored = read_stored_text(path);
    const SecretText text(std::move(stored.text));
    Content content{path, stored.exists, stored.failure ? std::nullopt : std::optional(digest_of(text.text()))};
    {
        std::lock_guard lock(mutex);
        if (last && last->first == content) {
            return last->second;
        }
    }
    const std::optional<Json> parsed = read_stored(path);
    InstallationSettings result = parsed ? read_settings(*parsed) : defaults;
    wipe(result.key_passphrase);
    std::lock_guard lock(mutex);
    last.emplace(std::move(content), result);
    return result;
}

std::string read_key_passphrase() {
    StoredText stored = read_stored_text(settings_file());
    const SecretText text(std::move(stored.text));
    if (stored.failure) {
        return {};
    }
    ParsedJson parsed = parse_stored_json(text.text());
    std::string passphrase;
    if (parsed.value.is_object()) {
        const auto found = parsed.value.find(passphrase_key);
        if (found != parsed.value.end() && found->is_string()) {
            std::string& stored_passphrase = found->get_ref<std::string&>();
            passphrase = std::move(stored_passphrase);
            wipe(stored_passphrase);
        }
    }
    return passphrase;
}

InstallationSettings load_installation_settings() {
    InstallationSettings result = read_installation_settings();
    result.key_passphrase = read_key_passphrase();
    if (has_passphrase(result)) {
        return result;
    }
    // Generation happens under the lock, after reading the file again: another
    // thread or process may have written a pass phrase meanwhile.
    const SetupLock lock;
    return load_installation_settings(lock);
}

}  // namespace mlv::config
