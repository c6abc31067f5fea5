/*
 * Checks reading and writing of JSON files in the configuration folder: load_json answers whatever
 * it cannot read as one valid JSON value with the caller's fallback, and save_json either replaces
 * a file completely or throws and leaves the old one. Saving also sets the file mode by name,
 * owner-only for the secret ones, and restrict_secret_files tightens files already present. Bytes,
 * modes and directory entries are also read straight from disk, so the results do not rest on
 * load_json alone. The umask and size limit changed on the way belong to the whole process and are
 * put back.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

using JsonFile = ConfigFolderTest;

TEST_F(JsonFile, BadFilesReadAsTheFallback) {
    const Json fallback = {{"auto_enabled", false}, {"interval_min", 5}};
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"auto_enabled\": true}"},
        {"invalid UTF-8 in a string", "{\"a\": \"\xC3\x28\"}"},
        {"invalid UTF-8 outside strings", "{\"a\": 1}\xFF"},
        {"not JSON", "auto_enabled = true"},
        {"truncated", "{\"auto_enabled\": tr"},
        {"two values", "{} {}"},
        {"empty", ""},
        {"lone surrogate escape", "{\"a\": \"\\ud800\"}"},
    };
    for (const Case& c : cases) {
        write("auto_config.json", c.bytes);
        EXPECT_EQ(mlv::config::load_json(file("auto_config.json"), fallback), fallback) << c.name;
    }
    EXPECT_EQ(mlv::config::load_json(file("missing.json"), fallback), fallback);
    EXPECT_EQ(mlv::config::load_json(dir_, fallback), fallback);
}

TEST_F(JsonFile, LoadKeepsKeyOrderAndAnyKindOfValue) {
    write("api_config.json", "\r\n{\"z\": 1, \"a\": [1.5, \"\\u00e9\"], \"m\": null}\r\n");
    const Json value = mlv::config::load_json(file("api_config.json"), Json::object());
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_EQ(value.at("a").at(1), "\xc3\xa9");
    // A bare number is a valid document too; the object given as fallback does not demand an
    // object.
    write("api_config.json", "42");
    EXPECT_EQ(mlv::config::load_json(file("api_config.json"), Json::object()), 42);
}

TEST_F(JsonFile, SaveAndLoadRoundTrip) {
    const Json value = Json::parse(R"({"url": "http://h/\u00e9", "n": [1, 2.5, {}], "f": {"x": "\ud83d\ude00"}})");
    mlv::config::save_json(mlv::config::config_file("api_config.json"), value);
    EXPECT_EQ(read("api_config.json"), mlv::config::dump_stored_json(value));
    EXPECT_EQ(mlv::config::load_json(file("api_config.json"), Json()), value);
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "api_config.json");  // no temporary file left
}

TEST_F(JsonFile, SecretFilesAreForTheOwnerOnly) {
    // With mask 022 an ordinary new file ends up 0644, as auto_config.json does below, so 0600 on
    // the others must come from save_json itself.
    const mode_t old_mask = ::umask(022);
    for (const char* name :
         {"db_config.json", "installation.json", "api_config.json", "sync_status.json", "auto_config.json"}) {
        mlv::config::save_json(mlv::config::config_file(name), Json::object());
    }
    ::umask(old_mask);
    const auto mode = [&](const char* name) { return fs::status(file(name)).permissions() & fs::perms::all; };
    using P = fs::perms;
    EXPECT_EQ(mode("db_config.json"), P::owner_read | P::owner_write);
    EXPECT_EQ(mode("installation.json"), P::owner_read | P::owner_write);
    EXPECT_EQ(mode("api_config.json"), P::owner_read | P::owner_write);
    EXPECT_EQ(mode("sync_status.json"), P::owner_read | P::owner_write);
    EXPECT_EQ(mode("auto_config.json"), P::owner_read | P::owner_write | P::group_read | P::others_read);
}

// Files written readable by all before they counted as secret are tightened; others keep their mode.
TEST_F(JsonFile, SecretFilesLeftReadableByAllAreTightened) {
    const char* const owner_only[] = {"api_config.json", "sync_status.json", "sync.log",
                                      "sync.log.3",      "sync.lock",        "write.lock",
                                      "setup.lock",      "log.lock",         "db_config.json.damaged-20240101-120000"};
    const char* const shared[] = {"auto_config.json"};
    using P = fs::perms;
    for (const auto names : {std::span<const char* const>(owner_only), std::span<const char* const>(shared)}) {
        for (const char* name : names) {
            write(name, "[]");
            // Set outright, so that the 0644 start does not depend on the umask.
            fs::permissions(file(name), P::owner_read | P::owner_write | P::group_read | P::others_read);
        }
    }
    mlv::config::restrict_secret_files(dir_);
    const auto mode = [&](const char* name) { return fs::status(file(name)).permissions() & fs::perms::all; };
    for (const char* name : owner_only) EXPECT_EQ(mode(name), P::owner_read | P::owner_write) << name;
    EXPECT_EQ(mode("auto_config.json"), P::owner_read | P::owner_write | P::group_read | P::others_read);
    EXPECT_FALSE(fs::exists(file("db_config.json"))) << "a missing secret file stays missing";
}

TEST_F(JsonFile, AFailedWriteKeepsTheOldContent) {
    const Json old_value = {{"user", "old"}};
    mlv::config::save_json(mlv::config::config_file("db_config.json"), old_value);
    const std::string old_text = read("db_config.json");

    // A file size limit makes the write fail part-way, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit drops, so the process may raise it again afterwards. The 4096-character
    // value passes 64 bytes, and with SIGXFSZ ignored the write returns an error instead of the
    // signal ending the test run.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(
        mlv::config::save_json(mlv::config::config_file("db_config.json"), Json{{"user", std::string(4096, 'x')}}),
        std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_EQ(read("db_config.json"), old_text);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
        ++files;
    }
    // Just db_config.json may remain: a half-written temporary file would make it 2.
    EXPECT_EQ(files, 1u);
}

}  // namespace
