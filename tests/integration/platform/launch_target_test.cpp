// The launch target of the running program.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "platform/launch_target.h"

namespace {

// This test program runs from its build tree, where the configuration library keeps
// the folder beside it, and a build-tree run starts headless at logon.
TEST(LaunchTarget, IsTheQuotedExecutableOfTheRunningProgram) {
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    ASSERT_EQ(mlv::config::choose_config_dir(std::nullopt, executable, std::nullopt),
              executable.parent_path() / ".vari_dizu_vuv");
    EXPECT_EQ(mlvutil::get_launch_target(), "\"" + executable.string() + "\" --background");
}

}  // namespace
