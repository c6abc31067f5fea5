#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/sync_log.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;

using SyncLog = ConfigFolderTest;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SyncLog, AppendsStampedEntriesInLocalTime) {
    const std::time_t before = std::time(nullptr);
    mlv::config::append_log("\xe2\x9c\x85 Internet verified via socket (127.0.0.1)");
    mlv::config::append_log("Sync error: failed\nTraceback (most recent call last):\n  at run_once");
    const std::time_t after = std::time(nullptr);

    const auto lines = split_lines(read("sync.log"));
    ASSERT_EQ(lines.size(), 4u);
    const std::regex stamped(R"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\] (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, stamped)) << lines[0];
    EXPECT_EQ(match[7], "\xe2\x9c\x85 Internet verified via socket (127.0.0.1)");
    std::tm local{};
    local.tm_year = std::stoi(match[1]) - 1900;
    local.tm_mon = std::stoi(match[2]) - 1;
    local.tm_mday = std::stoi(match[3]);
    local.tm_hour = std::stoi(match[4]);
    local.tm_min = std::stoi(match[5]);
    local.tm_sec = std::stoi(match[6]);
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    EXPECT_TRUE(std::regex_match(lines[1], stamped));
    EXPECT_EQ(lines[2], "Traceback (most recent call last):");
    EXPECT_EQ(lines[3], "  at run_once");
}

TEST_F(SyncLog, AGoneFolderIsCreatedAgain) {
    mlv::config::append_log("first");
    fs::remove_all(dir_);
    mlv::config::append_log("second");
    EXPECT_EQ(split_lines(read("sync.log")).size(), 1u);
}

TEST_F(SyncLog, EntriesFromManyThreadsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int entries = 150;
    // Long multi-line entries make a torn or interleaved write visible.
    const std::string body(3000, 'b');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, &body] {
            for (int i = 0; i < entries; ++i) {
                const std::string id = std::to_string(t) + "/" + std::to_string(i);
                mlv::config::append_log("entry " + id + "\n" + body + "\nend " + id);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }

    const auto lines = split_lines(read("sync.log"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * entries * 3));
    const std::regex first(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] entry (\d+/\d+))");
    std::vector<int> seen(threads, 0);
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, first)) << "line " << i;
        ASSERT_EQ(lines[i + 1], body) << "line " << i + 1;
        ASSERT_EQ(lines[i + 2], "end " + match[1].str()) << "line " << i + 2;
        const int thread = std::stoi(match[1]);
        const int index = std::stoi(match[1].str().substr(match[1].str().find('/') + 1));
        ASSERT_EQ(index, seen[thread]++) << "entries of one thread out of order";
    }
}

}  // namespace
