/*
 * Checks on real files which leftovers of a save are cleaned up and which stay. A file goes only
 * if its name has the shape that temp_file_name gives, no process holds a lock on it, and it is
 * not an empty one made a moment ago. A second process plays the busy writer, so that its death
 * can release the lock, and a thread that cleans without pause runs against a stream of saves.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config_folder.h"
#include "platform/file_writes.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

using TempFiles = ConfigFolderTest;

// A process that holds `path` open and locked the way a writer busy with it does.
class LockingProcess {
public:
    // Returns only when the child has reported on its lock, so the caller can count on the file
    // being held. The file must exist already, as open is not asked to create it.
    explicit LockingProcess(const fs::path& path) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_WRONLY);
            const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char done = 0;
        // The parent's writing end is closed by now, so a child that dies early ends the read
        // instead of leaving it to hang.
        EXPECT_EQ(::read(ready[0], &done, 1), 1);
        EXPECT_EQ(done, 'y');
        ::close(ready[0]);
    }
    ~LockingProcess() { kill(); }
    void kill() {
        // Lets the destructor run after an explicit kill(), and keeps 0 and -1 from reaching
        // ::kill, where they would stand for a whole set of processes.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
    return found;
}

TEST_F(TempFiles, NamesTellTemporaryFilesFromOthers) {
    const std::string made = mlv::platform::temp_file_name("api_config.json");
    EXPECT_TRUE(mlv::platform::is_temp_file_name(made)) << made;
    EXPECT_NE(made, mlv::platform::temp_file_name("api_config.json"));
    // The near misses show the shape: a name between the dots, then a dot and not a hyphen,
    // exactly 12 hex digits in lower case, and nothing after .tmp.
    for (const char* other : {"api_config.json", "notes.tmp", ".api_config.json.tmp", "..0123456789ab.tmp",
                              ".api_config.json.0123456789AB.tmp", ".api_config.json.0123456789a.tmp",
                              ".api_config.json-0123456789ab.tmp", ".api_config.json.0123456789ab.tmp.bak"}) {
        EXPECT_FALSE(mlv::platform::is_temp_file_name(other)) << other;
    }
}

TEST_F(TempFiles, AbandonedOnesGoAndThoseOfALiveWriterStay) {
    const std::string abandoned = ".api_config.json.00112233aabb.tmp";
    const std::string held = ".db_config.json.445566778899.tmp";
    const std::string just_made = ".auto_config.json.ccddeeff0011.tmp";
    write(abandoned, "[{\"url\": \"http://127.0.0.1:9/\"}]");
    write(held, "{\"db_type\": \"MySQL\"}");
    write(just_made, "");
    write("notes.tmp", "kept");
    write("api_config.json", "[]");
    LockingProcess writer(file(held));

    EXPECT_EQ(mlv::platform::remove_abandoned_temp_files(dir_), 1u);
    EXPECT_EQ(names(dir_), (std::set<std::string>{held, just_made, "notes.tmp", "api_config.json"}));

    // Once the writer is dead and reaped its lock is gone, so its file counts as abandoned too.
    writer.kill();
    EXPECT_EQ(mlv::platform::remove_abandoned_temp_files(dir_), 1u);
    EXPECT_EQ(names(dir_), (std::set<std::string>{just_made, "notes.tmp", "api_config.json"}));

    // An empty one is left only while its writer may still be about to lock it.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    fs::last_write_time(file(just_made), old);
    EXPECT_EQ(mlv::platform::remove_abandoned_temp_files(dir_), 1u);
    EXPECT_EQ(names(dir_), (std::set<std::string>{"notes.tmp", "api_config.json"}));
    EXPECT_EQ(read("api_config.json"), "[]");
}

TEST_F(TempFiles, SavesNeverFailWhileAnotherThreadCleans) {
    write("api_config.json", "[]");
    std::atomic<bool> saving{true};
    // Needs no atomic: the cleaner alone changes it, and it is read only after join().
    std::size_t removed = 0;
    std::thread cleaner([&] {
        while (saving) removed += mlv::platform::remove_abandoned_temp_files(dir_);
    });
    for (int round = 0; round < 300; ++round) {
        EXPECT_NO_THROW(mlv::config::save_json(mlv::config::config_file("api_config.json"), Json::array({round})));
    }
    saving = false;
    cleaner.join();
    // A single removal would mean that the cleaner took a temporary file away from a save still in
    // progress.
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(names(dir_), (std::set<std::string>{"api_config.json"}));
    EXPECT_EQ(read("api_config.json"), mlv::config::dump_stored_json(Json::array({299})));
}

TEST_F(TempFiles, AMissingFolderIsNoFailure) {
    EXPECT_EQ(mlv::platform::remove_abandoned_temp_files(dir_ / "missing"), 0u);
}

}  // namespace
