/*
 * Checks what happens when a stored JSON file cannot be parsed: loading gives the fallback and
 * reports the damage, and saving over the file first keeps a copy. The fixture collects the
 * reports through a damage listener, so a test writes bytes, loads or saves, and then looks at
 * heard_ and at the folder. What has been reported is remembered per file and content, which makes
 * the order of writes and loads matter.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config/stored_file_damage.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::Json;

class DamagedFile : public ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        mlv::config::set_damage_listener([this](const std::string& message) { heard_.push_back(message); });
    }
    void TearDown() override {
        // The listener holds a pointer to this fixture, so it is taken away before the fixture is
        // gone.
        mlv::config::set_damage_listener({});
        ConfigFolderTest::TearDown();
    }

    Json load(const std::string& name) { return mlv::config::load_json(file(name), Json::array()); }

    // Finds the copies by the ".damaged-" in their names, leaving out the stored files and the
    // log.
    std::vector<fs::path> kept_copies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(entry.path());
        return found;
    }

    std::vector<std::string> heard_;
};

TEST_F(DamagedFile, IsNamedOncePerContentWithTheParsersPositionAndReason) {
    const std::string trailing_comma = "[\n  {\n    \"url\": \"http://127.0.0.1/a\",\n  }\n]";
    write("api_config.json", trailing_comma);
    EXPECT_EQ(load("api_config.json"), Json::array());
    // The same bytes again: the fallback is returned as before, but nothing new is heard.
    EXPECT_EQ(load("api_config.json"), Json::array());
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0],
              "api_config.json is not valid JSON (line 4, column 3: syntax error while parsing object key - "
              "unexpected '}'; expected string literal). The file is kept as it is.");
    EXPECT_NE(read("sync.log").find(heard_[0]), std::string::npos);
    EXPECT_EQ(mlv::config::known_damage(file("api_config.json")), heard_[0]);

    write("api_config.json", "[{\"url\": ");  // damaged differently: said again
    load("api_config.json");
    ASSERT_EQ(heard_.size(), 2u);
    // The text has nine characters, so the parser runs out of input at column 10.
    EXPECT_NE(heard_[1].find("(line 1, column 10: "), std::string::npos) << heard_[1];

    write("api_config.json", "[]");  // mended, then the first damage comes back: said again
    load("api_config.json");
    EXPECT_EQ(mlv::config::known_damage(file("api_config.json")), std::nullopt);
    write("api_config.json", trailing_comma);
    // The sound load in between cleared the memory of the damage, so bytes that were reported at
    // the start count as new.
    load("api_config.json");
    EXPECT_EQ(heard_.size(), 3u);
}

// The whole message is compared, so an unquoted value such as the key in the first case cannot
// slip into it. There the parser stops at column 29, the second letter, because a "t" could still
// begin "true". In the third case column 8 is the byte after 0xC3, which does not continue the
// character. 1e999 is beyond the range of a double, about 1.8e308, and is reported without a
// position.
TEST_F(DamagedFile, ReasonsNeverQuoteTheFilesBytes) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[{\"headers\": {\"X-Api-Key\": tok3nSECRET}}]",
         "line 1, column 29: syntax error while parsing value - invalid literal"},
        {"\xEF\xBB\xBF[]", "line 1, column 1: it starts with a byte-order mark"},
        {"[\"bad \xC3\x28\"]",
         "line 1, column 8: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"{\"interval_min\": 1e999}", "number overflow parsing '1e999'"},
        {"",
         "line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        heard_.clear();
        write("auto_config.json", c.text);
        mlv::config::load_json(file("auto_config.json"), Json::object());
        ASSERT_EQ(heard_.size(), 1u) << c.text;
        EXPECT_EQ(heard_[0],
                  std::string("auto_config.json is not valid JSON (") + c.reason + "). The file is kept as it is.");
    }
}

TEST_F(DamagedFile, DeepNestingIsRefusedWithoutRecursing) {
    // Deep enough that a parser calling itself for each level could run out of stack.
    const std::size_t levels = 100000;
    write("api_config.json", "[{\"x\": " + std::string(levels, '[') + std::string(levels, ']') + "}]");
    EXPECT_EQ(load("api_config.json"), Json::array());
    ASSERT_EQ(heard_.size(), 1u);
    // The text before the brackets is seven characters long and opens two levels, so level n opens
    // at column n + 5 and level 257, the first one refused, at column 262.
    EXPECT_NE(heard_[0].find("(line 1, column 262: nested deeper than 256 levels)"), std::string::npos) << heard_[0];

    const std::size_t allowed = mlv::config::max_json_depth;
    // Brackets inside a string do not count as levels. The escaped quote in the middle checks that
    // it is not taken for the string's end, which would make the brackets after it count.
    const std::string brackets_in_text = "\"[[[[\\\"[[[[\"";
    // Exactly the allowed depth, so this shows that the limit itself is still accepted.
    write("api_config.json", std::string(allowed, '[') + brackets_in_text + std::string(allowed, ']'));
    EXPECT_TRUE(load("api_config.json").is_array());
    EXPECT_EQ(heard_.size(), 1u);
}

// The copy is for the owner only whatever the original's mode: it may hold secrets.
TEST_F(DamagedFile, ASaveKeepsTheDamagedFileBesideItForItsOwnerOnly) {
    const std::string damaged = "{\"key_passphrase\": \"ABC\",}";
    write("installation.json", damaged);
    ::chmod(file("installation.json").c_str(), 0644);
    // Nothing has loaded the file in this test, so save_json() must find the damage by itself
    // before it replaces the content.
    mlv::config::save_json(mlv::config::config_file("installation.json"), Json{{"a", 1}});

    const auto kept = kept_copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().starts_with("installation.json.damaged-"));
    // Compares lengths, as the time in the name is not known beforehand.
    EXPECT_EQ(kept[0].filename().string().size(), std::string("installation.json.damaged-YYYYMMDD-HHMMSS").size());
    EXPECT_EQ(read(kept[0].filename().string()), damaged);
    // Read and write for the owner, 0600, although the original was set to 0644.
    EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mlv::config::load_json(file("installation.json"), Json()), (Json{{"a", 1}}));

    // Saving over a sound file, or where there was none, keeps nothing.
    mlv::config::save_json(mlv::config::config_file("installation.json"), Json{{"a", 2}});
    mlv::config::save_json(mlv::config::config_file("api_config.json"), Json::array());
    EXPECT_EQ(kept_copies().size(), 1u);
}

}  // namespace
