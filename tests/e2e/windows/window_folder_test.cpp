// The window's folder as the build leaves it: the window's library and Qt's plugins
// load, every DLL they need found beside the program.

#include <exception>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/executable_path.h"
#include "platform/loadable_module.h"

namespace {

const std::filesystem::path program_folder = mlv::platform::executable_path().parent_path();

// The system's reason when the library does not load or lacks the function; empty
// when it loads.
std::string load_failure(const std::filesystem::path& library, const char* function) {
    try {
        mlv::platform::load_module_function(library, function);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(WindowFolder, TheWindowLibraryLoadsBesideTheProgram) {
    EXPECT_EQ(load_failure(program_folder / MLV_WINDOW_MODULE, "mlv_start_window"), "");
}

TEST(WindowFolder, QtFindsItsPluginsInTheirFolders) {
    struct Plugin {
        const char* folder;
        const char* file;
    };
    constexpr Plugin plugins[] = {{"platforms", "qwindows.dll"}, {"styles", "qwindowsvistastyle.dll"}};
    for (const Plugin& plugin : plugins) {
        const auto library = program_folder / plugin.folder / plugin.file;
        ASSERT_TRUE(std::filesystem::exists(library)) << library;
        EXPECT_EQ(load_failure(library, "qt_plugin_instance"), "") << library;
    }
}

}  // namespace
