// The launch target of the running program.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/launch_target.h"

namespace {

// This test program runs from the build tree, which starts headless at logon.
TEST(LaunchTarget, IsTheQuotedExecutableOfTheRunningProgram) {
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(mlvutil::get_launch_target(), "\"" + executable.string() + "\" --background");
}

}  // namespace
