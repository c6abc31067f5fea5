// How the stored files behave on Windows: line endings, and replacing a file that
// another program holds open (a reader, a virus scanner, the search indexer).

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/sync_log.h"
#include "support/environment.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;
using namespace std::chrono_literals;

class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("mlv-windows-" + std::to_string(std::random_device()()));
        mlv::test::set_env("MARLEVO_CONFIG_DIR", (root_ / "MarlevoSync").string());
        dir_ = mlv::config::get_config_dir();
    }
    void TearDown() override {
        mlv::test::unset_env("MARLEVO_CONFIG_DIR");
        fs::remove_all(root_);
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool only_file_is(const fs::path& path) const {
        auto entries = fs::directory_iterator(dir_);
        return entries != fs::directory_iterator() && entries->path() == path && ++entries == fs::directory_iterator();
    }

    fs::path root_;
    fs::path dir_;
};

// Opens `path` the way another program would, with the given sharing.
HANDLE hold(const fs::path& path, DWORD share) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(StoredFiles, JsonFilesAndTheLogUseCrLfLineEnds) {
    const fs::path file = mlv::config::config_file("auto_config.json");
    mlv::config::save_json(file, Json{{"auto_enabled", true}, {"interval_min", 5}});
    const std::string text = read(file);
    EXPECT_NE(text.find("{\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.find("\r\n")) << "a bare LF";
    EXPECT_EQ(mlv::config::load_json(file, Json()).at("interval_min"), 5);

    mlv::config::append_log("first");
    mlv::config::append_log("second");
    const std::string log = read(mlv::config::config_file("sync.log"));
    EXPECT_TRUE(log.ends_with("second\r\n")) << log;
    EXPECT_NE(log.find("first\r\n"), std::string::npos) << log;
}

TEST_F(StoredFiles, ReplacingWorksWhileAReaderSharesDeletion) {
    const fs::path file = mlv::config::config_file("api_config.json");
    mlv::config::save_json(file, Json::array({Json{{"_id", "1"}}}));
    const HANDLE reader = hold(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    mlv::config::save_json(file, Json::array({Json{{"_id", "2"}}}));
    ::CloseHandle(reader);
    EXPECT_EQ(mlv::config::load_json(file, Json()).at(0).at("_id"), "2");
    EXPECT_TRUE(only_file_is(file));
}

TEST_F(StoredFiles, ReplacingWaitsForABriefHolderWithoutDeleteSharing) {
    const fs::path file = mlv::config::config_file("api_config.json");
    mlv::config::save_json(file, Json::array({Json{{"_id", "1"}}}));
    const HANDLE holder = hold(file, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release([holder] {
        std::this_thread::sleep_for(200ms);
        ::CloseHandle(holder);
    });
    mlv::config::save_json(file, Json::array({Json{{"_id", "2"}}}));
    release.join();
    EXPECT_EQ(mlv::config::load_json(file, Json()).at(0).at("_id"), "2");
    EXPECT_TRUE(only_file_is(file));
}

TEST_F(StoredFiles, AFileHeldThroughoutKeepsItsOldContentAndNoTemporaryIsLeft) {
    const fs::path file = mlv::config::config_file("db_config.json");
    mlv::config::save_json(file, Json{{"user", "old"}});
    const std::string old_text = read(file);
    const HANDLE holder = hold(file, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(mlv::config::save_json(file, Json{{"user", "new"}}), std::runtime_error);
    ::CloseHandle(holder);
    EXPECT_EQ(read(file), old_text);
    EXPECT_TRUE(only_file_is(file));
}

}  // namespace
