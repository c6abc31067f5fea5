/*
 * Answers the same questions through the wide-character Windows calls, so that paths and names
 * outside the ANSI code page survive.
 */
#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/windows_support.h"

namespace mlv::platform {

std::optional<std::filesystem::path> env_path(const char* name) {
    // Widens char by char without decoding, which is right for ASCII names.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    if (value == nullptr || *value == L'\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::filesystem::path default_data_root() { return "C:\\ProgramData"; }

std::tm local_time(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

std::string account_name() {
    wchar_t name[257];  // UNLEN + 1
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!::GetUserNameW(name, &size) || size == 0) return {};
    // On success size counts the terminating null: "bob" gives 4, so 3 characters are kept.
    return narrow(std::wstring_view(name, size - 1));
}

}  // namespace mlv::platform
