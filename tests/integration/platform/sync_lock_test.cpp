// The lock files between real processes: one holder at a time, named by its pid, and
// kept from other users.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/setup_lock.h"
#include "config/shared_files.h"
#include "platform/file_lock.h"
#include "scratch_dir.h"
#include "support/child_process.h"

namespace mlv::test {
namespace {

namespace fs = std::filesystem;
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

// A wait for a lock that another process keeps ends, naming it; the lock is free again
// once that process is gone, however it ended.
TEST(FileLock, ABoundedWaitGivesUpNamingTheHolder) {
    ScratchDir dir;
    const auto path = dir.path() / "write.lock";
    ChildProcess holder({MLV_PLATFORM_PROBE, "hold_lock", path.string()}, {.errors_in_output = false});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (holder.output() != "held\n" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(holder.output(), "held\n");
    try {
        platform::FileLock lock(path, std::chrono::milliseconds(300));
        ADD_FAILURE() << "taken while another process holds it";
    } catch (const platform::LockBusy& busy) {
        EXPECT_EQ(busy.holder(), std::to_string(holder.pid()));
        EXPECT_EQ(std::string(busy.what()), "write.lock is held by process " + std::to_string(holder.pid()) +
                                                "; gave up waiting for it after 300 ms");
    }
    holder.signal(SIGKILL);
    holder.wait_exit(std::chrono::seconds(10));
    platform::FileLock lock(path, std::chrono::milliseconds(300));
    EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");
}

// Anyone who can open a lock file can take it and keep every program waiting: the
// folder and its lock files are for their owner only, also those an older version
// made open to all.
TEST(SyncLock, AnotherUserCannotOpenTheLockFiles) {
    ScratchDir scratch;
    // Every other user may pass through the folders above the configuration folder.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto folder = scratch.path() / "MarlevoSync";
    fs::create_directories(folder);
    for (const char* name : {"write.lock", "setup.lock"}) {
        write_file(folder / name, "");
        fs::permissions(folder / name, fs::perms::all);
    }
    ::setenv("MARLEVO_CONFIG_DIR", folder.c_str(), 1);
    fs::permissions(folder, fs::perms::all);
    ASSERT_EQ(config::get_config_dir(), folder);
    auto taken = SyncLock::try_take(config::config_file("sync.lock"));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SyncLock>>(taken));
    { const config::SetupLock setup; }
    config::SharedApiConfigs(config::config_file("api_config.json")).load();
    ::unsetenv("MARLEVO_CONFIG_DIR");

    const auto others_open = [&](const char* name) {
        return run_child({MLV_PLATFORM_PROBE, "open_as", "nobody", (folder / name).string()}).output == "opened\n";
    };
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    for (const char* name : {"sync.lock", "write.lock", "setup.lock"}) {
        EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
        EXPECT_FALSE(others_open(name)) << name;
    }
    // The mode of each file keeps them out also of a folder opened again by hand.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"sync.lock", "write.lock", "setup.lock"}) EXPECT_FALSE(others_open(name)) << name;
}

TEST(SyncLock, AFileThatCannotBeOpenedIsAnError) {
    ScratchDir dir;
    EXPECT_THROW(SyncLock::try_take(dir.path() / "missing-folder" / "sync.lock"), std::runtime_error);
}

}  // namespace
}  // namespace mlv::test
