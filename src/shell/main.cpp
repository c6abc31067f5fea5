/*
 * Prepares the console and the configuration folder, then hands over to the window or, with
 * --background, to the background mode, whose result becomes the exit code. A folder that cannot
 * be created ends the start with 1; a failure to restrict its files is only printed.
 */
#include <exception>
#include <iostream>
#include <string_view>

#include "config/config_dir.h"
#include "config/json_file.h"
#include "platform/console.h"
#include "shell/background_mode.h"
#include "shell/launch.h"

namespace {

bool has_background_switch(int argc, char** argv) {
    // Starts at 1 because argv[0] names the program, which main passes on to launch_main_app.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--background") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    mlv::platform::attach_parent_console();
    try {
        mlv::config::get_config_dir();
    } catch (const std::exception& e) {
        std::cerr << "Cannot create the configuration folder: " << e.what() << '\n';
        return 1;
    }
    try {
        mlv::config::restrict_secret_files(mlv::config::get_config_dir());
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    }
    if (!has_background_switch(argc, argv)) return mlv::shell::launch_main_app(argv[0]);
    try {
        return mlv::shell::run_background_mode();
    } catch (const std::exception& e) {
        std::cerr << "Background mode failed: " << e.what() << '\n';
        return 1;
    }
}
