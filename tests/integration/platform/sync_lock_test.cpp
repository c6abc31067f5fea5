// The sync lock between real processes: one holder at a time, named by its pid.

#include <unistd.h>

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "scratch_dir.h"
#include "support/child_process.h"

namespace mlv::test {
namespace {

using platform::SyncLock;

TEST(SyncLock, AnotherProcessIsToldTheHolderUntilTheLockGoes) {
    ScratchDir dir;
    const auto path = dir.path() / "sync.lock";
    {
        auto taken = SyncLock::try_take(path);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SyncLock>>(taken));
        EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");
        EXPECT_EQ(run_child({MLV_PLATFORM_PROBE, "sync_lock", path.string()}, {.errors_in_output = false}).output,
                  "held by " + std::to_string(::getpid()) + "\n");
    }
    EXPECT_EQ(run_child({MLV_PLATFORM_PROBE, "sync_lock", path.string()}, {.errors_in_output = false}).output,
              "taken\n");
}

TEST(SyncLock, AFileThatCannotBeOpenedIsAnError) {
    ScratchDir dir;
    EXPECT_THROW(SyncLock::try_take(dir.path() / "missing-folder" / "sync.lock"), std::runtime_error);
}

}  // namespace
}  // namespace mlv::test
