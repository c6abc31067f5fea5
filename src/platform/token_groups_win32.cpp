/*
 * Reads the group list out of an access token and looks for the built-in Administrators SID in it.
 * Failures of the system calls become exceptions, so false always means that the list was read and
 * held no match.
 */
#include <stdexcept>
#include <vector>

#include "platform/windows_support.h"

namespace mlv::platform {

bool holds_administrators_group(HANDLE token) {
    DWORD size = 0;
    // This call is meant to fail: with no buffer it reports the size needed. Another error means
    // the token could not be read.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        throw std::runtime_error(system_error_text(GetLastError()));
    }
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
        throw std::runtime_error(system_error_text(GetLastError()));
    }
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sid_size)) {
        throw std::runtime_error(system_error_text(GetLastError()));
    }
    // The SID pointers in the entries point into the buffer, which has to outlive the loop.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    const SID_AND_ATTRIBUTES* entries = groups->Groups;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        // One of the two flags is enough. A group that is listed but neither enabled nor deny-only
        // is passed over.
        const bool counts = (entries[i].Attributes & (SE_GROUP_ENABLED | SE_GROUP_USE_FOR_DENY_ONLY)) != 0;
        if (counts && EqualSid(entries[i].Sid, administrators)) {
            return true;
        }
    }
    return false;
}

}  // namespace mlv::platform
