// Start at logon through the current user's Run key.
#include <exception>

#include "platform/autostart.h"
#include "platform/autostart_results.h"
#include "platform/launch_target.h"
#include "platform/windows_support.h"

namespace {

// Relative to HKEY_CURRENT_USER, so the entry concerns this account alone.
constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

namespace mlvutil {

AutostartResult set_autostart(bool enable, const std::string& name) {
    using namespace mlv::platform;
    try {
        const std::wstring value_name = widen(name);
        HKEY raw = nullptr;
        // This opens the key without creating it, so a missing Run key is reported as a failure.
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_ALL_ACCESS, &raw);
        if (status != ERROR_SUCCESS) {
            // Registry functions return their error code directly instead of leaving it for
            // GetLastError.
            return autostart_failed(system_error_text(status));
        }
        const UniqueKey key(raw);
        if (enable) {
            const std::wstring target = widen(get_launch_target());
            // The size is in bytes and includes the terminator: a target of 10 characters is
            // passed as 11 * 2 = 22 bytes.
            status = RegSetValueExW(key.get(), value_name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(target.c_str()),
                                    static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key.get(), value_name.c_str());
            // A value that is already gone is the wanted state, so it counts as success.
            if (status == ERROR_FILE_NOT_FOUND) {
                status = ERROR_SUCCESS;
            }
        }
        if (status != ERROR_SUCCESS) {
            return autostart_failed(system_error_text(status));
        }
    } catch (const std::exception& error) {
        return autostart_failed(error.what());
    }
    return autostart_done(enable);
}

bool autostart_enabled(const std::string& name) {
    using namespace mlv::platform;
    try {
        const std::wstring value_name = widen(name);
        HKEY raw = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_READ, &raw) != ERROR_SUCCESS) {
            return false;
        }
        const UniqueKey key(raw);
        DWORD size = 0;
        // Called twice, first with null to learn the size and then to fetch the text. `size` is
        // shared: it carries the buffer's capacity in and the byte count out.
        const auto read = [&](void* data) {
            // Accepts both string types and leaves environment variables unexpanded; a value of
            // another type fails the read and so counts as not enabled.
            return RegGetValueW(key.get(), nullptr, value_name.c_str(),
                                RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data,
                                &size) == ERROR_SUCCESS;
        };
        if (!read(nullptr)) {
            return false;
        }
        // One character more than reported, so front() is valid even for a size of 0: 8 bytes give
        // 5 characters.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        // Set again to the real capacity in bytes, since the first call left the value's own size
        // here.
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (!read(value.data())) {
            return false;
        }
        // An empty string has its terminator first, and so names nothing to start.
        return value.front() != L'\0';
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace mlvutil
