/*
 * Runs append_log against real files in the test folder and reads sync.log and its numbered
 * predecessors back from disk. An entry gets one time stamp, in front of its first line, and
 * installation.json sets when the log is rotated and how many old files stay, so a test writes the
 * settings before the entries they are to govern. The rotation tests use entries of one fixed
 * length that carry a number, and the numbers read back tell which entries survived, in what order
 * and in which file.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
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

// A closing line break adds no empty last line. Empty text gives an empty list, on which front()
// and back() must not be called.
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
    mlv::config::append_log("\xe2\x9c\x85 Internet verified via socket (127.0.0.1)", std::time(nullptr));
    mlv::config::append_log("Sync error: failed\nTraceback (most recent call last):\n  at run_once",
                            std::time(nullptr));
    const std::time_t after = std::time(nullptr);

    const auto lines = split_lines(read("sync.log"));
    // One line from the first entry and three from the second, whose line breaks are kept; only
    // its first line is stamped.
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
    // -1 lets mktime find out whether daylight saving time applies; a fixed 0 would put summer
    // stamps an hour off in zones that have it.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    EXPECT_TRUE(std::regex_match(lines[1], stamped));
    EXPECT_EQ(lines[2], "Traceback (most recent call last):");
    EXPECT_EQ(lines[3], "  at run_once");
}

TEST_F(SyncLog, AGoneFolderIsCreatedAgain) {
    mlv::config::append_log("first", std::time(nullptr));
    fs::remove_all(dir_);
    mlv::config::append_log("second", std::time(nullptr));
    EXPECT_EQ(split_lines(read("sync.log")).size(), 1u);
}

// Counts matches that do not overlap, moving on by the needle's length. The needle must not be
// empty, or the search would never advance.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// Pads to exactly 100 characters whatever the number, for 7 with 92 dots. The rotation tests count
// on entries of equal size.
std::string numbered(int number) {
    std::string text = "entry " + std::to_string(number) + " ";
    return text + std::string(100 - text.size(), '.');
}

// The number of the entry on `line`, written by numbered().
int number_on(const std::string& line) {
    // "] entry " is 8 characters long, so the text from at + 8 starts with the digits, and stoi
    // stops at the blank behind them. Any other line gives -1, a number no entry uses.
    const auto at = line.find("] entry ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 8));
}

TEST_F(SyncLog, RotatesAtItsSizeAndKeepsTheSetNumberOfFiles) {
    // Stamp, 100 characters and a line break: 123 bytes, so eight entries fill a file.
    write("installation.json", R"({"log_max_bytes": 1000, "log_backup_count": 3})");
    mlv::config::append_log(numbered(0), std::time(nullptr));
    // A reader that holds the log reads on in the file it opened after the rotation.
    std::ifstream reader(file("sync.log"), std::ios::binary);
    constexpr int total = 50;
    // Entries 0 to 49 fill six files of eight, 984 bytes each, and leave two in sync.log. With
    // three old files kept, 24 to 49 remain.
    for (int number = 1; number < total; ++number) {
        mlv::config::append_log(numbered(number), std::time(nullptr));
    }

    EXPECT_FALSE(fs::exists(file("sync.log.4")));
    std::vector<std::string> lines;
    for (const std::string name : {"sync.log.3", "sync.log.2", "sync.log.1", "sync.log"}) {
        ASSERT_TRUE(fs::exists(file(name))) << name;
        EXPECT_LE(fs::file_size(file(name)), 1000u) << name;
        EXPECT_EQ(fs::status(file(name)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << name;
        const auto file_lines = split_lines(read(name));
        EXPECT_EQ(file_lines.size(), name == std::string("sync.log") ? 2u : 8u) << name;
        lines.insert(lines.end(), file_lines.begin(), file_lines.end());
    }
    // The newest entries, in order, none missing: the oldest files were dropped whole.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Counted from the end: of the 26 lines the first must be 50 - 26 = 24 and the last 50 - 1
        // = 49.
        EXPECT_EQ(number_on(lines[i]), total - static_cast<int>(lines.size() - i)) << lines[i];
    }
    const std::string first_file{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    // The file with entries 0 to 7 has been renamed and then dropped by now, but the open stream
    // keeps its contents reachable.
    EXPECT_EQ(number_on(split_lines(first_file).back()), 7);
}

TEST_F(SyncLog, SettingsThatTurnRotationOffOrKeepNoOldFile) {
    struct Case {
        const char* settings;
        std::vector<std::string> files;
        // The number on the first line of sync.log after 20 entries. With a limit of 1000,
        // rotations come before entries 8 and 16, so it is 16; without rotation it is 0.
        int first_in_log;
    };
    const Case cases[] = {
        {R"({"log_max_bytes": 0})", {"sync.log"}, 0},
        {R"({"log_max_bytes": 1000, "log_backup_count": 0})", {"sync.log"}, 16},
        {R"({"log_max_bytes": 1000, "log_backup_count": 1})", {"sync.log", "sync.log.1"}, 16},
        // Counted down from this, each rotation would try two thousand million renames.
        {R"({"log_max_bytes": 1000, "log_backup_count": 2147483647})", {"sync.log", "sync.log.1", "sync.log.2"}, 16},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        write("installation.json", c.settings);
        for (int number = 0; number < 20; ++number) {
            mlv::config::append_log(numbered(number), std::time(nullptr));
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("sync.log")) files.push_back(entry.path().filename());
        }
        // A directory is listed in no fixed order, while the expected names are sorted.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files) << c.settings;
        EXPECT_EQ(number_on(split_lines(read("sync.log")).front()), c.first_in_log) << c.settings;
    }
}

// A rotation that cannot take a step leaves every file where it is, and one with a
// free number moves files only up to it: no rotation ever drops a file it need not.
TEST_F(SyncLog, ARotationNeverMovesAFileOntoAnotherOrDropsOneItNeedNot) {
    struct Case {
        const char* what;
        std::vector<std::string> present;          // sync.log.N made before, each holding its name
        std::map<std::string, std::string> after;  // rotated file -> the one it holds then
        bool log_rotated;
    };
    // In the first case the highest number cannot be freed, so nothing moves. In the second, 2 is
    // free: 1 moves to 2, the log to 1, and 3 is not touched.
    const Case cases[] = {
        {"the oldest cannot be removed (a folder holding a file)",
         {"sync.log.1", "sync.log.2"},
         {{"sync.log.1", "sync.log.1"}, {"sync.log.2", "sync.log.2"}},
         false},
        {"a free number in the middle",
         {"sync.log.1", "sync.log.3"},
         {{"sync.log.2", "sync.log.1"}, {"sync.log.3", "sync.log.3"}},
         true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        write("installation.json", R"({"log_max_bytes": 1000, "log_backup_count": 3})");
        for (const std::string& name : c.present) write(name, name);
        if (!c.log_rotated) {
            fs::create_directories(file("sync.log.3"));
            write("sync.log.3/inside", "x");
        }
        // 990 bytes and the 123 of the next entry pass the limit of 1000, so this append has to
        // try a rotation. The text has no line break, so if the log stays, the entry lands on the
        // same line.
        write("sync.log", std::string(990, 'x'));
        EXPECT_TRUE(mlv::config::append_log(numbered(1), std::time(nullptr))) << c.what;

        for (const auto& [name, holds] : c.after) EXPECT_EQ(read(name), holds) << c.what << ": " << name;
        const std::string log = read("sync.log");
        EXPECT_EQ(log.starts_with(std::string(990, 'x')), !c.log_rotated) << c.what;
        EXPECT_EQ(number_on(split_lines(log).back()), 1) << c.what;
        if (c.log_rotated) {
            EXPECT_EQ(read("sync.log.1"), std::string(990, 'x')) << c.what;
        }
    }
}

// Two programs that log to one folder (a window and background mode) each see the log
// full; it is rotated once all the same, so every entry is still in some file.
TEST_F(SyncLog, TwoProcessesRotatingTogetherLoseNoEntry) {
    // 240 entries at eight to a file need about 30 files, so with 40 allowed none is dropped for
    // its age.
    write("installation.json", R"({"log_max_bytes": 1000, "log_backup_count": 40})");
    constexpr int per_process = 120;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through _exit, or it would go on with this test and the ones after
        // it as a second copy.
        if (child == 0) {
            for (int number = 0; number < per_process; ++number) {
                // Process 0 writes 0 to 119 and process 1 writes 120 to 239, so a number lost by
                // one cannot be hidden by the other.
                mlv::config::append_log(numbered(process * per_process + number), std::time(nullptr));
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }

    std::set<int> seen;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("sync.log")) continue;
        EXPECT_LE(fs::file_size(entry.path()), 1000u) << name;
        for (const std::string& line : split_lines(read(name))) seen.insert(number_on(line));
    }
    EXPECT_EQ(seen.size(), 2u * per_process);
}

// An entry the log cannot take goes to standard error, and never stops the ones after
// it; once the log takes entries again, its first line says what it missed.
TEST_F(SyncLog, EntriesTheLogCannotTakeGoToStandardErrorAndAreCountedOnceItCan) {
    // A folder in the log's place makes opening it for writing fail, whatever rights the user has.
    fs::create_directories(file("sync.log"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mlv::config::append_log("lost one", std::time(nullptr)));
    EXPECT_FALSE(mlv::config::append_log("lost two", std::time(nullptr)));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(errors, "sync.log cannot be written ("), 1u) << errors;
    EXPECT_NE(errors.find("] lost one\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("] lost two\n"), std::string::npos) << errors;

    fs::remove(file("sync.log"));
    EXPECT_TRUE(mlv::config::append_log("back", std::time(nullptr)));
    EXPECT_TRUE(mlv::config::append_log("on", std::time(nullptr)));
    const auto lines = split_lines(read("sync.log"));
    // The report on the two lost entries stands before "back" and is not repeated before "on".
    ASSERT_EQ(lines.size(), 3u) << read("sync.log");
    EXPECT_NE(lines[0].find("] 2 log entries could not be written to sync.log since "), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); they went to standard error.")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] back")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("] on")) << lines[2];
}

// Log lines may name hosts and tables: the log is kept from other users, also one an
// older version left readable to them.
TEST_F(SyncLog, IsReadableByItsOwnerOnly) {
    const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
    mlv::config::append_log("first", std::time(nullptr));
    EXPECT_EQ(fs::status(file("sync.log")).permissions() & fs::perms::all, owner_only);
    fs::permissions(file("sync.log"), owner_only | fs::perms::group_read | fs::perms::others_read);
    mlv::config::append_log("second", std::time(nullptr));
    EXPECT_EQ(fs::status(file("sync.log")).permissions() & fs::perms::all, owner_only);
    EXPECT_EQ(split_lines(read("sync.log")).size(), 2u);

    // A full one is rotated before its next entry: the rotated file is narrowed too.
    write("installation.json", R"({"log_max_bytes": 100})");
    fs::permissions(file("sync.log"), owner_only | fs::perms::group_read | fs::perms::others_read);
    // The log holds 57 bytes, 28 for "first" and 29 for "second"; 123 more would pass 100, so it
    // is rotated with the wide rights just set.
    mlv::config::append_log(numbered(3), std::time(nullptr));
    EXPECT_EQ(fs::status(file("sync.log.1")).permissions() & fs::perms::all, owner_only);
}

// The log reads its settings from installation.json, whose damage is reported to the log.
TEST_F(SyncLog, ADamagedInstallationFileIsReportedOnceAndEntriesStillWritten) {
    write("installation.json", "{broken");
    mlv::config::append_log("first", std::time(nullptr));
    mlv::config::append_log("second", std::time(nullptr));
    const auto lines = split_lines(read("sync.log"));
    // One report for two entries, placed above the first of them.
    ASSERT_EQ(lines.size(), 3u) << read("sync.log");
    EXPECT_NE(lines[0].find("installation.json is not valid JSON"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] first")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("] second")) << lines[2];
}

TEST_F(SyncLog, EntriesFromManyThreadsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int entries = 150;
    // Long multi-line entries make a torn or interleaved write visible.
    const std::string body(3000, 'b');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it; body can be a reference, as it outlives the
        // threads, which are joined below.
        writers.emplace_back([t, &body] {
            for (int i = 0; i < entries; ++i) {
                const std::string id = std::to_string(t) + "/" + std::to_string(i);
                mlv::config::append_log("entry " + id + "\n" + body + "\nend " + id, std::time(nullptr));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }

    // Only sync.log is read, so the default size limit must have room for all 1200 entries, more
    // than 3.6 million bytes; a smaller one would rotate part of them away.
    const auto lines = split_lines(read("sync.log"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * entries * 3));
    const std::regex first(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] entry (\d+/\d+))");
    std::vector<int> seen(threads, 0);
    // Goes entry by entry: stamped line, body, end line. The id at the end must match the one at
    // the start, so pieces of two entries cannot pass for one.
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, first)) << "line " << i;
        ASSERT_EQ(lines[i + 1], body) << "line " << i + 1;
        ASSERT_EQ(lines[i + 2], "end " + match[1].str()) << "line " << i + 2;
        const int thread = std::stoi(match[1]);
        const int index = std::stoi(match[1].str().substr(match[1].str().find('/') + 1));
        // Threads may take turns in any order, but the entries of each must count up from 0.
        ASSERT_EQ(index, seen[thread]++) << "entries of one thread out of order";
    }
}

}  // namespace
