/*
 * Names temporary files, recognises those names again and sweeps a folder for leftovers. The name
 * check decides what the sweep may touch, so it must stay in step with the naming; the platform's
 * remove_if_abandoned then decides whether a writer may still be busy.
 */
#include "platform/file_writes.h"

#include <algorithm>
#include <system_error>

#include "platform/secure_random.h"

namespace mlv::platform {
namespace {

constexpr std::size_t kRandomBytes = 6;
constexpr std::string_view kSuffix = ".tmp";

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string temp_file_name(const std::string& file_name) {
    return "." + file_name + "." + random_hex(kRandomBytes) + std::string(kSuffix);
}

bool is_temp_file_name(std::string_view name) {
    constexpr std::size_t digits = 2 * kRandomBytes;
    // "." + at least one character of the target's name + "." + digits + ".tmp"
    if (name.size() < 3 + digits + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_suffix(kSuffix.size());
    const std::string_view random = name.substr(name.size() - digits);
    return name[name.size() - digits - 1] == '.' && std::all_of(random.begin(), random.end(), is_lower_hex);
}

std::size_t remove_abandoned_temp_files(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept apart from error, so that one entry that cannot be examined does not end the sweep.
        std::error_code kind_error;
        if (is_temp_file_name(entry->path().filename().string()) && entry->is_regular_file(kind_error) &&
            remove_if_abandoned(entry->path())) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace mlv::platform
