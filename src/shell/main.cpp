#include <exception>
#include <iostream>

#include "config/config_dir.h"

int main(int /*argc*/, char** /*argv*/) {
    try {
        mlv::config::get_config_dir();
    } catch (const std::exception& e) {
        std::cerr << "Cannot create the configuration folder: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
