/*
 * Answers membership questions from the system's user and group databases. Both public functions
 * turn the group name into its id through look_up, then one searches the process's own groups and
 * the other the account's. An unknown name gives false, while a failing getgroups throws.
 */
#include "platform/account_groups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

namespace mlv::platform {

namespace {

// Runs a reentrant database lookup (getpwnam_r, getgrnam_r) with a buffer that grows
// until the entry fits; nullopt when there is no such entry.
template <typename Entry, typename Lookup>
std::optional<Entry> look_up(const std::string& name, Lookup lookup, std::vector<char>& buffer) {
    buffer.resize(1024);
    Entry entry{};
    Entry* result = nullptr;
    int error = 0;
    // ERANGE means the buffer was too small, so it doubles: 1024, 2048, 4096 and so on.
    while ((error = lookup(name.c_str(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || result == nullptr) {
        return std::nullopt;
    }
    // The entry's strings point into `buffer`, so the caller must keep it alive and unchanged
    // while reading them.
    return entry;
}

std::optional<gid_t> group_id(const std::string& group) {
    std::vector<char> buffer;
    const auto entry = look_up<struct group>(group, getgrnam_r, buffer);
    // Only the numeric id leaves, so the local buffer may go.
    return entry ? std::optional<gid_t>(entry->gr_gid) : std::nullopt;
}

}  // namespace

bool process_in_group(const std::string& group) {
    const auto gid = group_id(group);
    if (!gid) {
        return false;
    }
    // Tested separately, because POSIX does not promise that getgroups includes the effective
    // group.
    if (getegid() == *gid) {
        return true;
    }
    // A size of zero only asks for the count.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    if (count < 0 || getgroups(count, groups.data()) < 0) {
        throw std::system_error(errno, std::generic_category(), "getgroups");
    }
    return std::find(groups.begin(), groups.end(), *gid) != groups.end();
}

bool account_in_group_or_root(const std::string& user, const std::string& group) {
    std::vector<char> buffer;
    const auto account = look_up<passwd>(user, getpwnam_r, buffer);
    if (!account) {
        return false;
    }
    if (account->pw_uid == 0) {
        return true;
    }
    const auto gid = group_id(group);
    if (!gid) {
        return false;
    }
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    // A negative result means the list was too short. Taking at least double guarantees progress
    // even where `count` is not raised: 40 groups against 32 places grows the list to 64.
    while (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(std::max<size_t>(static_cast<size_t>(count), groups.size() * 2));
        count = static_cast<int>(groups.size());
    }
    // Cuts the unused zeroed places, which would otherwise match group id 0.
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), *gid) != groups.end();
}

}  // namespace mlv::platform
