#include "platform/environment.h"

#include <cstdlib>
#include <string>

namespace mlv::platform {

std::optional<std::filesystem::path> env_path(const char* name) {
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

}  // namespace mlv::platform
