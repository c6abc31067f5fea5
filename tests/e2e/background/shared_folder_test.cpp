// Background mode sharing its configuration folder with a second start.

#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "background_fixture.h"

namespace mlv::test {
namespace {

using config::Json;
using namespace std::chrono_literals;

// Runs programs on one folder and follows who holds the lock through the pid stored in sync.lock.
// The first start must be up before the file is read; the next two must quote its pid and exit
// with 1. After the first is killed, a new start must take the lock over. wait_until() polls every
// 50 ms and tests the condition before the deadline, so it is tried at least once.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST_F(BackgroundFixture, ASecondStartOnTheSameFolderNamesTheRunningOneAndEnds) {
    write_installation(false);
    write_api_configs(Json::array());
    write_auto_config("{\"auto_enabled\": true}");
    auto first = start_program();
    ASSERT_TRUE(wait_until([&] { return first->output().find("Auto sync is running") != std::string::npos; }, 10s));

    std::ifstream lock(dir_ / "sync.lock");
    std::string holder;
    lock >> holder;
    ASSERT_FALSE(holder.empty());
    for (const char* start : {"--background", "--once"}) {
        auto [status, out] = run_program({start});
        EXPECT_EQ(status, 1) << start;
        EXPECT_EQ(out, "Sync is running in another process (pid " + holder + ").\n") << start;
    }

    // The lock goes with the process, however it ends.
    first->signal(SIGKILL);
    // Collects the killed process, so that it is gone before the next start.
    first->wait_exit(5s);
    auto second = start_program();
    const auto lock_holder = [&] {
        std::ifstream in(dir_ / "sync.lock");
        std::string pid;
        in >> pid;
        return pid;
    };
    // A pid left by the killed process or an empty file does not count; only a new pid shows that
    // the second start took over.
    EXPECT_TRUE(wait_until([&] { return !lock_holder().empty() && lock_holder() != holder; }, 10s));
    std::this_thread::sleep_for(500ms);
    second->signal(SIGTERM);
    EXPECT_EQ(second->wait_exit(5s), 0);
}

}  // namespace
}  // namespace mlv::test
