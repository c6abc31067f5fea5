// How the stored files behave on Windows: line endings, and replacing a file that
// another program holds open (a reader, a virus scanner, the search indexer).

#include <windows.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/sync_log.h"
#include "platform/file_lock.h"
#include "support/temp_config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;
using namespace std::chrono_literals;

// Gives each test a fresh configuration folder, and offers byte-exact reading and a check for
// leftover files.
class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder must exist before get_config_dir() is asked for the path that dir_
        // keeps.
        folder_.emplace(mlv::test::ConfigFolderOptions{.installation = std::nullopt, .subfolder = "MarlevoSync"});
        dir_ = mlv::config::get_config_dir();
    }
    void TearDown() override { folder_.reset(); }

    std::string read(const fs::path& path) const {
        // Binary mode matters: text mode on Windows turns CR LF into LF and would hide the very
        // line ends under test.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // True when the folder holds `path` and nothing else, so a temporary file left by a save makes
    // it false. The order of the conditions matters: the iterator is compared with the end before
    // it is dereferenced, and advanced only after that.
    bool only_file_is(const fs::path& path) const {
        auto entries = fs::directory_iterator(dir_);
        return entries != fs::directory_iterator() && entries->path() == path && ++entries == fs::directory_iterator();
    }

    std::optional<mlv::test::TempConfigFolder> folder_;
    fs::path dir_;
};

// `path` opened the way another program would, with the given sharing, until closed;
// a failing test closes it too, so that the folder can still be removed.
class Holder {
public:
    // `share` is what others may do while the handle is open. Without FILE_SHARE_DELETE, Windows
    // refuses to delete or rename over the file. A failed open shows in holds(), not as an
    // exception.
    Holder(const fs::path& path, DWORD share)
        : handle_(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr)) {}
    ~Holder() { close(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    // May be called twice: the handle is reset after closing, so the destructor does nothing more
    // after an explicit close().
    void close() {
        if (holds()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// Looks at the character before each LF. In "a\r\nb\n" the LF at 2 follows a CR, but the one at 4
// follows 'b', so the result is true. Text without any LF gives false, which is why the tests also
// look for "\r\n" itself.
bool has_bare_lf(const std::string& text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') return true;
    }
    return false;
}

TEST_F(StoredFiles, JsonFilesAndTheLogUseCrLfLineEnds) {
    const fs::path file = mlv::config::config_file("auto_config.json");
    mlv::config::save_json(file, Json{{"auto_enabled", true}, {"interval_min", 5}});
    const std::string text = read(file);
    EXPECT_NE(text.find("{\r\n"), std::string::npos) << text;
    EXPECT_FALSE(has_bare_lf(text)) << text;
    EXPECT_EQ(mlv::config::load_json(file, Json()).at("interval_min"), 5);

    // Two lines, so that the second append is shown to keep the first.
    mlv::config::append_log("first", std::time(nullptr));
    mlv::config::append_log("second", std::time(nullptr));
    const std::string log = read(mlv::config::config_file("sync.log"));
    EXPECT_TRUE(log.ends_with("second\r\n")) << log;
    EXPECT_NE(log.find("first\r\n"), std::string::npos) << log;
    EXPECT_FALSE(has_bare_lf(log)) << log;
}

TEST_F(StoredFiles, ReplacingWorksWhileAReaderSharesDeletion) {
    const fs::path file = mlv::config::config_file("api_config.json");
    mlv::config::save_json(file, Json::array({Json{{"_id", "1"}}}));
    Holder reader(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(reader.holds());
    mlv::config::save_json(file, Json::array({Json{{"_id", "2"}}}));
    reader.close();
    EXPECT_EQ(mlv::config::load_json(file, Json()).at(0).at("_id"), "2");
    EXPECT_TRUE(only_file_is(file));
}

TEST_F(StoredFiles, ReplacingWaitsForABriefHolderWithoutDeleteSharing) {
    const fs::path file = mlv::config::config_file("api_config.json");
    mlv::config::save_json(file, Json::array({Json{{"_id", "1"}}}));
    // Shares reading but not deletion, so the file cannot be replaced until the thread below
    // closes the handle.
    Holder holder(file, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    std::thread release([&holder] {
        std::this_thread::sleep_for(200ms);
        holder.close();
    });
    // Starts while the file is normally still held, so it has to keep trying for about 200 ms
    // instead of failing at the first refusal.
    mlv::config::save_json(file, Json::array({Json{{"_id", "2"}}}));
    // Joined before `holder` goes out of scope, since the thread uses it by reference.
    release.join();
    EXPECT_EQ(mlv::config::load_json(file, Json()).at(0).at("_id"), "2");
    EXPECT_TRUE(only_file_is(file));
}

TEST_F(StoredFiles, AFileHeldThroughoutKeepsItsOldContentAndNoTemporaryIsLeft) {
    const fs::path file = mlv::config::config_file("db_config.json");
    mlv::config::save_json(file, Json{{"user", "old"}});
    const std::string old_text = read(file);
    Holder holder(file, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    // The holder does not let go during this call, so the save must give up with an exception
    // instead of waiting without end.
    EXPECT_THROW(mlv::config::save_json(file, Json{{"user", "new"}}), std::runtime_error);
    holder.close();
    // Compared byte for byte, so a partly written or emptied file would fail too.
    EXPECT_EQ(read(file), old_text);
    EXPECT_TRUE(only_file_is(file));
}

// A wait for write.lock ends, naming the holder, whose process id stays readable while
// it holds the lock; a second handle conflicts with the first as another process would.
TEST_F(StoredFiles, ABoundedWaitForALockEndsNamingItsHolder) {
    const fs::path path = mlv::config::config_file("write.lock");
    const mlv::platform::FileLock held(path);
    // Read through an ordinary stream while the lock is held, so the lock must not keep readers
    // out.
    EXPECT_EQ(read(path), std::to_string(::GetCurrentProcessId()) + "\r\n");
    try {
        // Waits at most 200 ms and must then throw LockBusy; reaching the next line means that two
        // handles held the lock together.
        const mlv::platform::FileLock second(path, 200ms);
        ADD_FAILURE() << "taken twice";
    } catch (const mlv::platform::LockBusy& busy) {
        // The holder is the bare process id, without the line end stored in the file.
        EXPECT_EQ(busy.holder(), std::to_string(::GetCurrentProcessId()));
    }
}

}  // namespace
