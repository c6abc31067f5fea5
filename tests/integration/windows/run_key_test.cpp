// Start at logon through the current user's Run key, read back from the registry.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/executable_path.h"
#include "platform/launch_target.h"
#include "platform/windows_support.h"

namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads one value of the Run key. A missing value, one that is not REG_SZ and one too long for the
// buffer all give an empty string, so the test can compare with L"" to see that the entry is gone.
std::wstring stored_value(const std::wstring& name) {
    wchar_t value[1024] = {};
    // The size is in bytes, not characters: 1024 wide characters of two bytes make 2048.
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, run_key, name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size);
    return status == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

TEST(RunKey, EnablingStoresTheQuotedLaunchTargetAndDisablingRemovesIt) {
    const std::string name = "MlvRunKeyTest";
    const std::wstring wide_name = mlv::platform::widen(name);

    const mlvutil::AutostartResult enabled = mlvutil::set_autostart(true, name);
    ASSERT_TRUE(enabled.success) << enabled.message;
    EXPECT_EQ(enabled.message, "Auto-start enabled.");
    const std::wstring stored = stored_value(wide_name);
    // The test program runs from the build tree, so it starts headless.
    const std::filesystem::path program = mlv::platform::executable_path();
    // The quotes keep a program path with spaces together as one argument when Windows runs the
    // entry.
    EXPECT_EQ(stored, L"\"" + program.wstring() + L"\" --background");
    EXPECT_EQ(mlv::platform::narrow(stored), mlvutil::get_launch_target());
    EXPECT_TRUE(mlvutil::autostart_enabled(name));

    const mlvutil::AutostartResult disabled = mlvutil::set_autostart(false, name);
    EXPECT_TRUE(disabled.success) << disabled.message;
    // Checked in the registry itself as well as through autostart_enabled(), so the two must
    // agree.
    EXPECT_EQ(stored_value(wide_name), L"");
    EXPECT_FALSE(mlvutil::autostart_enabled(name));
    EXPECT_TRUE(mlvutil::set_autostart(false, name).success) << "removing a missing entry";
}

}  // namespace
