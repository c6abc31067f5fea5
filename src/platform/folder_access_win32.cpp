/*
 * Replaces a folder's access list with one of two entries, full control for the Administrators
 * group and for the SYSTEM account. The SIDs are built first, the entries point at them, the list
 * is made from the entries, and the list is then set on the folder by name. Smart pointers own the
 * SIDs and the list, so they are freed on a throw as well as on return.
 */
#include "platform/folder_access.h"

#include <aclapi.h>

#include <stdexcept>

#include "platform/windows_support.h"

namespace mlv::platform {
namespace {

struct LocalFreer {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

struct SidFreer {
    void operator()(void* sid) const noexcept { FreeSid(sid); }
};
using UniqueSid = std::unique_ptr<void, SidFreer>;

// `count` says how many of the two numbers are used: 2 with the builtin domain and the
// administrators alias gives S-1-5-32-544, while 1 with the local system number gives S-1-5-18 and
// leaves `second` unused.
UniqueSid nt_authority_sid(BYTE count, DWORD first, DWORD second) {
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid)) {
        throw std::runtime_error("Cannot build an account identifier: " + system_error_text(GetLastError()));
    }
    return UniqueSid(sid);
}

EXPLICIT_ACCESS_W full_control(PSID sid) {
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field carries the SID pointer itself, not text, so the SID must
    // outlive the entry.
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return access;
}

}  // namespace

void restrict_folder_to_administrators(const std::filesystem::path& folder) {
    const UniqueSid administrators = nt_authority_sid(2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    const UniqueSid system = nt_authority_sid(1, SECURITY_LOCAL_SYSTEM_RID, 0);
    EXPLICIT_ACCESS_W entries[] = {full_control(administrators.get()), full_control(system.get())};
    PACL list = nullptr;
    // No old list is passed in, so nothing of the folder's present list is merged into the new
    // one.
    if (const DWORD error = SetEntriesInAclW(2, entries, nullptr, &list); error != ERROR_SUCCESS) {
        throw std::runtime_error("Cannot build the access list of " + folder.string() + ": " +
                                 system_error_text(error));
    }
    const std::unique_ptr<ACL, LocalFreer> owned_list(list);
    std::wstring name = folder.wstring();
    // Protected: the parent's entries (Users may read ProgramData) no longer flow in.
    const DWORD error = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, list, nullptr);
    if (error != ERROR_SUCCESS) {
        throw std::runtime_error("Cannot limit " + folder.string() +
                                 " to the administrators: " + system_error_text(error));
    }
}

}  // namespace mlv::platform
