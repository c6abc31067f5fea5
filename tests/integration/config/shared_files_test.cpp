// api_config.json and db_config.json shared by two writers, each with its own view
// (as two processes have), on real files.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/shared_files.h"
#include "config_folder.h"
#include "platform/file_lock.h"

namespace {

using mlv::config::Json;
using mlv::config::SharedApiConfigs;
using mlv::config::SharedJsonFile;

// stored() parses the file afresh, so a test compares what is on disk and not what a writer object
// remembers.
class SharedFiles : public ConfigFolderTest {
protected:
    std::filesystem::path api_path() const { return mlv::config::config_file("api_config.json"); }
    Json stored() const { return Json::parse(read("api_config.json")); }
};

TEST_F(SharedFiles, TwoWritersWithStaleCopiesKeepEachOthersChanges) {
    write("api_config.json", R"([{"_id": "x", "url": "u1", "last_run_filters": {"Id": "1"}, "verify_ssl": true},
                                 {"_id": "y", "url": "u2", "last_run_filters": {"Id": "1"}, "verify_ssl": true}])");
    SharedApiConfigs syncing(api_path());
    SharedApiConfigs editor(api_path());
    std::vector<Json> run = syncing.load();
    std::vector<Json> form = editor.load();

    form[0]["url"] = "edited";
    form.push_back(Json{{"_id", "z"}, {"url", "added"}});
    // The returned list is not taken over, so `form` goes on holding what the editor knew. `run`
    // is just as stale: its x still has the url "u1".
    editor.save(form);
    run[1]["last_run_filters"]["Id"] = "8";
    // `run` differs from what syncing loaded only in y's Id, so only that is carried into the
    // file; writing the whole list would put x back to "u1" and lose z.
    run = syncing.save(run);

    const Json expected = Json::parse(R"([
        {"_id": "x", "url": "edited", "last_run_filters": {"Id": "1"}, "verify_ssl": true},
        {"_id": "y", "url": "u2", "last_run_filters": {"Id": "8"}, "verify_ssl": true},
        {"_id": "z", "url": "added", "verify_ssl": true}])");
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(Json(run), expected);

    // The editor's list, saved again unchanged, moves no watermark back.
    form = editor.save(form);
    // By now the file has Id "8" for y while `form` still says "1", the value the editor loaded.
    // An unchanged value is no edit, so the file's one stands and the returned list takes it over.
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(Json(form), expected);
}

TEST_F(SharedFiles, ARefreshReadsOnlyWhatChangedAndKeepsUnsavedChanges) {
    write("api_config.json",
          R"([{"_id": "x", "url": "u1", "verify_ssl": true}, {"_id": "y", "url": "u2", "verify_ssl": true}])");
    SharedApiConfigs syncing(api_path());
    std::vector<Json> mine = syncing.load();
    EXPECT_FALSE(syncing.refresh(mine));

    mine.erase(mine.begin());  // removed here, not saved yet
    write("api_config.json", R"([{"_id": "x", "url": "u1", "verify_ssl": true}, {"_id": "y", "url": "by hand"}])");
    const auto refreshed = syncing.refresh(mine);
    ASSERT_TRUE(refreshed);
    // Three things meet here: x stays removed though the file still has it, y takes the new url,
    // and the missing verify_ssl is filled in as true.
    EXPECT_EQ(Json(*refreshed), Json::parse(R"([{"_id": "y", "url": "by hand", "verify_ssl": true}])"));
    EXPECT_FALSE(syncing.refresh(*refreshed));
}

TEST_F(SharedFiles, ConfigurationsWithoutAnIdGetALastingOneAndOtherElementsStay) {
    write("api_config.json", R"([{"url": "by hand"}, 5, {"_id": "k", "url": "kept"}])");
    SharedApiConfigs first(api_path());
    const std::vector<Json> sequence = first.load();
    ASSERT_EQ(sequence.size(), 2u);
    // load() has itself written the new id to the file. The 5 is left out of the returned list but
    // keeps its place on disk, so the two sequences do not share their indexes after the first
    // element.
    const Json on_disk = stored();
    EXPECT_EQ(on_disk[0]["_id"], sequence[0]["_id"]);
    EXPECT_EQ(on_disk[1], 5);
    EXPECT_EQ(SharedApiConfigs(api_path()).load(), sequence) << "a second reader sees the same ids";
}

TEST_F(SharedFiles, AFileBeingEditedByHandIsNeitherReadNorOverwritten) {
    write("api_config.json", R"([{"_id": "x", "url": "u1", "last_run_filters": {"Id": "1"}}])");
    SharedApiConfigs syncing(api_path());
    std::vector<Json> run = syncing.load();
    const std::string half_edited = R"([{"_id": "x", "url": "u1", )";
    write("api_config.json", half_edited);

    // Broken text yields no refreshed list, and a save throws instead of replacing it, so the
    // half-typed edit survives.
    EXPECT_FALSE(syncing.refresh(run));
    run[0]["last_run_filters"]["Id"] = "4";
    EXPECT_THROW(syncing.save(run), std::runtime_error);
    EXPECT_EQ(read("api_config.json"), half_edited);

    write("api_config.json", R"([{"_id": "x", "url": "fixed", "last_run_filters": {"Id": "1"}}])");
    const auto refreshed = syncing.refresh(run);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ((*refreshed)[0]["url"], "fixed");
    EXPECT_EQ((*refreshed)[0]["last_run_filters"]["Id"], "4") << "the run's watermark is kept for the next save";
}

// A process stuck while it holds the write lock holds back no save for ever: the save
// fails, saying so in sync.log with the holder's process id, and the file stays.
TEST_F(SharedFiles, ASaveThatWaitsTooLongForTheLockFailsNamingTheHolder) {
    write("api_config.json", R"([{"_id": "x", "url": "u1"}])");
    SharedApiConfigs editor(api_path());
    std::vector<Json> form = editor.load();
    const std::string before = read("api_config.json");

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child takes the lock and then only waits to be killed. It must not return from here, or
    // it would run on through the test as a second copy.
    if (holder == 0) {
        const mlv::platform::FileLock lock(file("write.lock"));
        (void)::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    // Blocks until the child has the lock; without this the save could get in first and succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    form[0]["url"] = "edited";
    // Takes the full 10000 ms that the log entry below names.
    EXPECT_THROW(editor.save(form), std::runtime_error);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(read("api_config.json"), before);
    const std::string log = read("sync.log");
    EXPECT_NE(log.find("] api_config.json was not saved: write.lock is held by process " + std::to_string(holder) +
                       "; gave up waiting for it after 10000 ms."),
              std::string::npos)
        << log;
    // With the holder killed and reaped the lock is free, and the failed save has left `form` fit
    // to be saved again.
    form = editor.save(form);
    EXPECT_EQ(stored()[0]["url"], "edited");
}

TEST_F(SharedFiles, AWholeFileIsReadAgainOnlyAfterSomeoneElseWroteIt) {
    SharedJsonFile db(mlv::config::config_file("db_config.json"));
    EXPECT_EQ(db.load_if_changed(Json::object()), Json::object());
    db.save(Json{{"host", "a"}});
    // The object's own save counts as seen, so it takes a write from elsewhere, like the next one,
    // to make a call return a value.
    EXPECT_FALSE(db.load_if_changed(Json::object()));
    write("db_config.json", R"({"host": "b"})");
    EXPECT_EQ(db.load_if_changed(Json::object()), Json({{"host", "b"}}));
    EXPECT_FALSE(db.load_if_changed(Json::object()));
}

}  // namespace
