// Start at logon through an XDG autostart entry, in a scratch configuration home.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "platform/autostart.h"
#include "platform/launch_target.h"
#include "scratch_dir.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

using mlv::test::read_file;
using mlv::test::write_file;

// Sets or removes an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class XdgAutostart : public ::testing::Test {
protected:
    fs::path config_home() const { return dir_.path() / "config home"; }
    fs::path entry() const { return config_home() / "autostart" / "VariDizuVuv.desktop"; }

    mlv::test::ScratchDir dir_;
    ScopedEnv xdg_{"XDG_CONFIG_HOME", config_home().c_str()};
};

TEST_F(XdgAutostart, EnableWritesAnEntryThatRunsTheLaunchTarget) {
    const auto result = mlvutil::set_autostart(true);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "Auto-start enabled.");
    EXPECT_EQ(read_file(entry()),
              "[Desktop Entry]\nType=Application\nName=VariDizuVuv\nExec=" + mlvutil::get_launch_target() + "\n");
    EXPECT_TRUE(mlvutil::autostart_enabled());
    // Replacing an entry leaves no temporary file behind.
    EXPECT_TRUE(mlvutil::set_autostart(true).success);
    const fs::directory_iterator files(entry().parent_path());
    EXPECT_EQ(std::distance(begin(files), end(files)), 1);
}

TEST_F(XdgAutostart, DisableRemovesTheEntryAndAMissingOneIsNoError) {
    ASSERT_TRUE(mlvutil::set_autostart(true).success);
    for (int round = 0; round < 2; ++round) {
        const auto result = mlvutil::set_autostart(false);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message, "Auto-start disabled.");
        EXPECT_FALSE(fs::exists(entry()));
        EXPECT_FALSE(mlvutil::autostart_enabled());
    }
}

TEST_F(XdgAutostart, AnEntryWithoutACommandIsOff) {
    EXPECT_FALSE(mlvutil::autostart_enabled());
    write_file(entry(), "[Desktop Entry]\nType=Application\nName=VariDizuVuv\nExec=\n");
    EXPECT_FALSE(mlvutil::autostart_enabled());
    write_file(entry(), "[Desktop Entry]\nType=Application\nExec=/opt/other copy/program\n");
    EXPECT_TRUE(mlvutil::autostart_enabled());
}

TEST_F(XdgAutostart, AFailedWriteIsReported) {
    write_file(config_home() / "autostart", "a file where the folder belongs");
    const auto result = mlvutil::set_autostart(true);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.rfind("Failed to set auto-start: ", 0), 0u) << result.message;
    EXPECT_FALSE(mlvutil::autostart_enabled());
}

TEST_F(XdgAutostart, TheFolderFollowsTheBaseDirectoryRules) {
    const auto home = dir_.path() / "home";
    ScopedEnv home_env("HOME", home.c_str());
    for (const char* config_home : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(config_home ? config_home : "unset");
        ScopedEnv unset("XDG_CONFIG_HOME", config_home);
        ASSERT_TRUE(mlvutil::set_autostart(true).success);
        EXPECT_TRUE(fs::exists(home / ".config" / "autostart" / "VariDizuVuv.desktop"));
        ASSERT_TRUE(mlvutil::set_autostart(false).success);
    }
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostart, WithoutAConfigurationHomeThereIsNoAutostart) {
    ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    for (bool enable : {true, false}) {
        const auto result = mlvutil::set_autostart(enable);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, "Auto-start is only supported on Windows.");
    }
    EXPECT_FALSE(mlvutil::autostart_enabled());
}

// A real program installed under a path with blanks registers itself quoted, with no
// arguments.
TEST(AutostartQuoting, ProgramInAFolderWithBlanks) {
    mlv::test::ScratchDir dir;
    const auto program = dir.path() / "Program Files" / "Marlevo Sync" / "platform_probe";
    fs::create_directories(program.parent_path());
    fs::copy_file(MLV_PLATFORM_PROBE, program);
    // Installed, as the configuration library sees it too.
    ASSERT_NE(mlv::config::choose_config_dir(std::nullopt, program, std::nullopt),
              program.parent_path() / ".vari_dizu_vuv");
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", dir.path().string()}};

    const auto quoted = "\"" + program.string() + "\"";
    EXPECT_EQ(mlv::test::run_child({program.string(), "launch_target"}, {.environment = env, .errors_in_output = false})
                  .output,
              quoted + "\n");
    EXPECT_EQ(
        mlv::test::run_child({program.string(), "autostart", "on"}, {.environment = env, .errors_in_output = false})
            .output,
        "1 Auto-start enabled.\n");
    EXPECT_EQ(read_file(dir.path() / "autostart" / "VariDizuVuv.desktop"),
              "[Desktop Entry]\nType=Application\nName=VariDizuVuv\nExec=" + quoted + "\n");
}

}  // namespace
