#include <exception>
#include <iostream>
#include <string_view>

#include "background/background_mode.h"
#include "config/config_dir.h"
#include "platform/console.h"
#include "program/window_start.h"

namespace {

bool has_background_switch(int argc, char** argv) {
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
    if (!has_background_switch(argc, argv)) return mlv::program::start_window(argv[0]);
    try {
        return mlv::background::run_background_mode();
    } catch (const std::exception& e) {
        std::cerr << "Background mode failed: " << e.what() << '\n';
        return 1;
    }
}
