/*
 * Exercises how the settings in installation.json are loaded, completed and written back, with the
 * tests putting their own files into the fixture's folder. Loading adds a random passphrase when
 * the stored object has none, and a later load returns the stored one. Values of the wrong type
 * give way to defaults, while a file that is not valid JSON is left as it is and yields no
 * passphrase. A second way of reading returns the settings without the passphrase, which then has
 * its own function.
 */
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/installation.h"
#include "config/json_file.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

using Installation = ConfigFolderTest;

// regex_match needs the whole text to fit, so 18 characters or one lower-case letter fail.
const std::regex passphrase_form("[A-Z0-9]{17}");

TEST_F(Installation, ANewInstallationGetsARandomPassphraseWrittenBack) {
    const auto settings = mlv::config::load_installation_settings();
    EXPECT_TRUE(std::regex_match(settings.key_passphrase, passphrase_form)) << settings.key_passphrase;
    EXPECT_EQ(mlv::config::load_json(file("installation.json"), Json()),
              (Json{{"key_passphrase", settings.key_passphrase}}));
    EXPECT_EQ(fs::status(file("installation.json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The second load finds the stored phrase and must not draw another, or a key wrapped under
    // the first would no longer open.
    EXPECT_EQ(mlv::config::load_installation_settings().key_passphrase, settings.key_passphrase);

    std::set<std::string> others;
    // Without the file each load draws afresh; the set drops duplicates, so a size of 20 means no
    // phrase came twice.
    for (int i = 0; i < 20; ++i) {
        fs::remove(file("installation.json"));
        others.insert(mlv::config::load_installation_settings().key_passphrase);
    }
    EXPECT_EQ(others.size(), 20u);
}

TEST_F(Installation, StoredSettingsAndUnknownKeysAreKept) {
    write("installation.json", R"({"own_note": "keep me", "resolver_endpoints": ["127.0.0.1", "127.0.0.2"],
        "probe_url": "http://127.0.0.1:9/generate_204", "db_query_timeout": 42, "admin_group": "wheel"})");
    const auto settings = mlv::config::load_installation_settings();
    EXPECT_EQ(settings.resolver_endpoints, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_EQ(settings.probe_url, "http://127.0.0.1:9/generate_204");
    EXPECT_EQ(settings.db_query_timeout, 42);
    EXPECT_EQ(settings.admin_group, "wheel");

    const Json stored = mlv::config::load_json(file("installation.json"), Json());
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        keys.push_back(it.key());
    }
    // key_passphrase was missing, so it is added at the end; the unknown own_note and the order of
    // the given keys survive the rewrite.
    EXPECT_EQ(keys, (std::vector<std::string>{"own_note", "resolver_endpoints", "probe_url", "db_query_timeout",
                                              "admin_group", "key_passphrase"}));
    EXPECT_EQ(stored.at("own_note"), "keep me");
}

TEST_F(Installation, WrongTypesTakeTheDefaults) {
    write("installation.json", R"({"key_passphrase": "ABCDEFGHIJ0123456"})");
    const auto defaults = mlv::config::load_installation_settings();
    // One bad element, the 5, discards the whole address list, and numbers are not converted: "20"
    // gives 15 and 1.5 gives 600.
    write("installation.json", R"({"key_passphrase": "ABCDEFGHIJ0123456", "resolver_endpoints": ["127.0.0.1", 5],
        "resolution_host": 7, "probe_url": null, "db_connect_timeout": "20", "db_query_timeout": 1.5,
        "admin_group": [], "pam_service": {}})");
    const auto settings = mlv::config::load_installation_settings();
    EXPECT_EQ(settings.key_passphrase, "ABCDEFGHIJ0123456");
    EXPECT_EQ(settings.resolver_endpoints, defaults.resolver_endpoints);
    EXPECT_EQ(settings.resolution_host, defaults.resolution_host);
    EXPECT_EQ(settings.probe_url, defaults.probe_url);
    EXPECT_EQ(settings.db_connect_timeout, 15);
    EXPECT_EQ(settings.db_query_timeout, 600);
    EXPECT_EQ(settings.admin_group, "sudo");
    EXPECT_EQ(settings.pam_service, "login");
    EXPECT_EQ(settings.resolver_endpoints.size(), 3u);
    EXPECT_FALSE(settings.resolution_host.empty());
    EXPECT_TRUE(settings.probe_url.ends_with("/generate_204"));
}

// The settings handed round and cached for every run and log entry carry no pass
// phrase; it is read from the file only where the key is opened.
TEST_F(Installation, ThePassphraseIsReadOnlyOnRequest) {
    write("installation.json", R"({"key_passphrase": "ABCDEFGHIJ0123456", "admin_group": "wheel"})");
    const auto settings = mlv::config::read_installation_settings();
    EXPECT_EQ(settings.admin_group, "wheel");
    EXPECT_EQ(settings.key_passphrase, "");
    EXPECT_EQ(mlv::config::read_key_passphrase(), "ABCDEFGHIJ0123456");
    write("installation.json", R"({"key_passphrase": 5})");
    EXPECT_EQ(mlv::config::read_key_passphrase(), "");
}

TEST_F(Installation, ADamagedFileIsLeftForTheAdministrator) {
    const std::string damaged = R"({"key_passphrase": "ABCDEFGHIJ0123456", })";
    write("installation.json", damaged);
    const auto settings = mlv::config::load_installation_settings();
    // No phrase is drawn for a file that exists but cannot be parsed, since writing one back would
    // wipe out the text still to be repaired.
    EXPECT_EQ(settings.key_passphrase, "");
    EXPECT_EQ(read("installation.json"), damaged);
}

}  // namespace
