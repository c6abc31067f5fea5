// The configuration folder's access list, read back from the system (Wine, where it
// keeps the list at all, does not enforce it).

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/folder_access.h"
#include "platform/windows_support.h"
#include "support/temp_config_folder.h"

namespace {

namespace fs = std::filesystem;

// What read_list() found. An account can stand in both sets, since each entry is sorted on its
// own, so a check for exclusive access has to look at `others` as well as `full_control`.
struct FolderList {
    bool is_protected = false;
    std::set<std::string> full_control;  // accounts ("S-1-5-18") with every right
    std::set<std::string> others;        // accounts with any other entry
};

// Gives "?" when the SID cannot be converted, which matches no expected account and so fails the
// comparison. The system allocates the text, so it is copied before LocalFree.
std::string sid_text(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string copy(text);
    LocalFree(text);
    return copy;
}

// Reads the folder's DACL into plain sets. `list` points into `descriptor`, so the descriptor is
// freed only after the last entry has been read, and the list is not freed separately.
FolderList read_list(const fs::path& folder) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, &list, nullptr, &descriptor);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    FolderList read;
    if (error != ERROR_SUCCESS) return read;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // The protected flag means that entries from the parent folder are not inherited.
    read.is_protected = (control & SE_DACL_PROTECTED) != 0;
    // A null list means the folder has no DACL at all. The loop is then skipped and both sets stay
    // empty, which does not equal the expected accounts.
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(list, i, &entry);
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Allow and deny entries share this layout, with the SID beginning at SidStart, so one
        // cast serves for reading the account of both.
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const std::string account = sid_text(const_cast<DWORD*>(&allowed->SidStart));
        // Full control takes an allow entry set on the folder itself with GENERIC_ALL or all the
        // FILE_ALL_ACCESS bits. A deny entry, an inherited one, or one for reading and writing
        // alone goes to `others`.
        const bool full = header->AceType == ACCESS_ALLOWED_ACE_TYPE && (header->AceFlags & INHERITED_ACE) == 0 &&
                          ((allowed->Mask & GENERIC_ALL) != 0 || (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS);
        (full ? read.full_control : read.others).insert(account);
    }
    LocalFree(descriptor);
    return read;
}

// Opens `folder` to everyone, as a folder made by hand under ProgramData may be.
void open_to_everyone(const fs::path& folder) {
    EXPLICIT_ACCESS_W everyone{};
    everyone.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
    everyone.grfAccessMode = SET_ACCESS;
    everyone.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.ptstrName = const_cast<LPWSTR>(L"EVERYONE");
    PACL list = nullptr;
    // With no old list passed in, the new list holds just this one entry instead of adding it to
    // what was there. The call allocates the list, which LocalFree releases below.
    ASSERT_EQ(SetEntriesInAclW(1, &everyone, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring name = folder.wstring();
    EXPECT_EQ(
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(list);
}

const mlv::test::ConfigFolderOptions bare_folder{
    .installation = std::nullopt, .subfolder = "MarlevoSync", .set_env = false};

// The well-known SIDs of the Administrators group and the Local System account. SIDs are compared
// because account names differ with the system's language.
const std::set<std::string> administrators_and_system = {"S-1-5-32-544", "S-1-5-18"};

TEST(FolderAccess, TheFolderGoesToAdministratorsAndSystemAloneAlsoWhenItWasOpen) {
    const mlv::test::TempConfigFolder temp(bare_folder);
    const fs::path folder = temp.path();
    fs::create_directories(folder);
    open_to_everyone(folder);
    // Read back before restricting, to prove that the folder really was open: S-1-1-0 is Everyone,
    // and read with write is less than full control, so it must show up in `others`.
    const FolderList open = read_list(folder);
    if (!open.full_control.empty() || open.others != std::set<std::string>{"S-1-1-0"}) {
        // Some Wine builds keep no list on a file: they answer with one made from its mode.
        GTEST_SKIP() << "this system does not keep a folder's access list as set";
    }

    mlv::platform::restrict_folder_to_administrators(folder);
    const FolderList read = read_list(folder);
    EXPECT_TRUE(read.is_protected) << "entries inherited from the parent still apply";
    EXPECT_EQ(read.full_control, administrators_and_system);
    // The message is evaluated only when the check fails, so begin() is not dereferenced on an
    // empty set.
    EXPECT_TRUE(read.others.empty()) << *read.others.begin();

    // Again at the next start: the same list.
    mlv::platform::restrict_folder_to_administrators(folder);
    EXPECT_EQ(read_list(folder).full_control, administrators_and_system);
}

TEST(FolderAccess, AMissingFolderIsAnError) {
    const mlv::test::TempConfigFolder temp(bare_folder);
    EXPECT_THROW(mlv::platform::restrict_folder_to_administrators(temp.root() / "absent"), std::runtime_error);
}

}  // namespace
