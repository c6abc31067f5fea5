// The program's start with its configuration folder. Runs use --background with
// auto sync off, which ends at once, and loopback probe endpoints.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_config_folder.h"

namespace {

namespace fs = std::filesystem;

// The folder reaches the program through MARLEVO_CONFIG_DIR in the child's environment, and Qt's
// offscreen platform lets it start on a machine without a display.
mlv::test::ChildResult run_program(const fs::path& config_dir) {
    return mlv::test::run_child(
        {MLV_PROGRAM, "--background"},
        {.environment = {{"MARLEVO_CONFIG_DIR", config_dir.string()}, {"QT_QPA_PLATFORM", "offscreen"}}});
}

// Lists direct entries only. directory_iterator gives no fixed order, so a set makes the result
// comparable; a missing folder throws.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Binary mode keeps line endings as stored, so two texts compare byte for byte. A file that cannot
// be opened gives an empty string.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramStart : public ::testing::Test {
protected:
    // No installation.json is asked for here: the first test expects the root to hold nothing but
    // its own file, and the second calls write_installation() itself.
    const mlv::test::TempConfigFolder folder_{
        {.installation = std::nullopt, .subfolder = "MarlevoSync", .set_env = false}};
};

TEST_F(ProgramStart, AFolderThatCannotBeCreatedEndsTheProgramWithAMessage) {
    const fs::path root = folder_.root();
    std::ofstream(root / "plain-file") << "x";
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with.
    const mlv::test::ChildResult run = run_program(root / "plain-file" / "MarlevoSync");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find("Cannot create the configuration folder"), std::string::npos) << run.output;
    EXPECT_EQ(names_in(root), std::set<std::string>{"plain-file"});
    EXPECT_EQ(text_of(root / "plain-file"), "x");
}

TEST_F(ProgramStart, AnExistingFolderIsUsedAsItIs) {
    const fs::path folder = folder_.path();
    folder_.write_installation();
    const std::string settings = text_of(folder / "installation.json");
    const mlv::test::ChildResult run = run_program(folder);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // Nothing added or rewritten; the settings, which may hold the key pass phrase,
    // become readable by the owner only.
    EXPECT_EQ(names_in(folder), std::set<std::string>{"installation.json"});
    EXPECT_EQ(text_of(folder / "installation.json"), settings);
    // The mask leaves the nine read, write and execute bits. The match is exact: 0600 passes, 0644
    // or 0400 does not.
    EXPECT_EQ(fs::status(folder / "installation.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
