/*
 * Checks which configuration folder is chosen, which permissions it gets and how it comes back
 * after it was deleted. The fixture names a folder in MARLEVO_CONFIG_DIR, and tests that set the
 * variable anew expect get_config_dir() to follow. The order of choice is tested through
 * choose_config_dir(), which takes the override, the program's path and the data folder as
 * arguments and so does not depend on the environment.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::choose_config_dir;

using ConfigDir = ConfigFolderTest;

// The fixture leaves the folder uncreated, so finding it afterwards shows that get_config_dir()
// made it.
TEST_F(ConfigDir, OverrideNamesTheFolderAndItIsCreated) {
    EXPECT_EQ(mlv::config::get_config_dir(), dir_);
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_EQ(mlv::config::config_file("db_config.json"), dir_ / "db_config.json");
}

// Another user who could open the lock files in the folder could hold them and keep
// every program from syncing: the folder is its owner's, and one an older version left
// open to all is narrowed at start. A shared folder such as /tmp is never narrowed.
TEST_F(ConfigDir, TheFolderIsItsOwnersAlone) {
    struct Case {
        const char* what;
        // Empty means that the folder does not exist before the call.
        std::optional<fs::perms> before;
        fs::perms after;
    };
    using P = fs::perms;
    // In octal: a new folder gets 0700, 0777 and 0755 both become 0750, and 0750 stays. 01777 also
    // stays, because the sticky bit marks a shared folder.
    const Case cases[] = {
        {"created", std::nullopt, P::owner_all},
        {"open to all", P::all, P::owner_all | P::group_read | P::group_exec},
        {"readable by all", P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
         P::owner_all | P::group_read | P::group_exec},
        {"open to its group", P::owner_all | P::group_read | P::group_exec,
         P::owner_all | P::group_read | P::group_exec},
        {"shared", P::all | P::sticky_bit, P::all | P::sticky_bit},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path folder = root_ / ("folder" + std::to_string(index++));
        if (c.before) {
            fs::create_directories(folder);
            // Set in a separate step because the process's umask takes bits away from what
            // create_directories() asks for.
            fs::permissions(folder, *c.before);
        }
        ::setenv("MARLEVO_CONFIG_DIR", folder.c_str(), 1);
        EXPECT_EQ(mlv::config::get_config_dir(), folder) << c.what;
        // perms::all covers just the nine read, write and execute bits, so the sticky bit is added
        // to the mask to be compared too.
        EXPECT_EQ(fs::status(folder).permissions() & (P::all | P::sticky_bit), c.after) << c.what;
    }
}

TEST_F(ConfigDir, EnsureDirsCreatesAGoneFolderAgain) {
    mlv::config::get_config_dir();
    fs::remove_all(dir_);
    mlv::config::ensure_dirs();
    EXPECT_TRUE(fs::is_directory(dir_));
    // Deleted a second time, now without ensure_dirs(): getting the file's path and saving it must
    // be enough to bring the folder back.
    fs::remove_all(dir_);
    mlv::config::save_json(mlv::config::config_file("auto_config.json"), mlv::config::Json::object());
    EXPECT_EQ(read("auto_config.json"), "{}");
}

TEST_F(ConfigDir, AFolderThatCannotBeCreatedIsAnError) {
    // A folder cannot be made below a plain file whoever runs the test, whereas missing
    // permissions would not stop root.
    std::ofstream(root_ / "plain-file") << "x";
    ::setenv("MARLEVO_CONFIG_DIR", (root_ / "plain-file" / "MarlevoSync").c_str(), 1);
    EXPECT_THROW(mlv::config::get_config_dir(), std::runtime_error);
}

TEST_F(ConfigDir, ChoosesBetweenOverrideBuildTreeAndInstalledFolders) {
    const fs::path build = root_ / "build";
    const fs::path installed = root_ / "opt" / "bin";
    fs::create_directories(build / "bin");
    fs::create_directories(installed);
    // CMake puts this file at the top of a build tree, here one level above the program's bin
    // folder. The installed program has none near it.
    std::ofstream(build / "CMakeCache.txt") << "# cache";
    const fs::path built_program = build / "bin" / "marlevo-sync";
    const fs::path installed_program = installed / "marlevo-sync";

    // From here each line takes away the source that won before: first the override, then the
    // build tree, then the data folder, which leaves /var/lib.
    EXPECT_EQ(choose_config_dir(root_ / "chosen", built_program, root_ / "data"), root_ / "chosen");
    EXPECT_EQ(choose_config_dir(std::nullopt, built_program, root_ / "data"), build / "bin" / ".vari_dizu_vuv");
    EXPECT_EQ(choose_config_dir(std::nullopt, installed_program, root_ / "data"), root_ / "data" / "MarlevoSync");
    EXPECT_EQ(choose_config_dir(std::nullopt, installed_program, std::nullopt), "/var/lib/MarlevoSync");
    EXPECT_EQ(choose_config_dir(std::nullopt, fs::path(), std::nullopt), "/var/lib/MarlevoSync");
    // A relative override would otherwise change its meaning with the working directory.
    EXPECT_TRUE(choose_config_dir(fs::path("relative"), installed_program, std::nullopt).is_absolute());
}

// Uses the real program and no fixture. The variable is unset first, as an override would win over
// the build tree.
TEST(ConfigDirOfThisBuild, TestProgramsInTheBuildTreeUseTheDevelopmentFolder) {
    ::unsetenv("MARLEVO_CONFIG_DIR");
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(mlv::config::get_config_dir(), program.parent_path() / ".vari_dizu_vuv");
}

}  // namespace
