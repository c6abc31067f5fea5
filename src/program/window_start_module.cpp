#include <exception>
#include <iostream>

#include "platform/executable_path.h"
#include "platform/loadable_module.h"
#include "program/window_start.h"

namespace mlv::program {

// The window and Qt live in a library beside the program, opened only here: the
// headless starts never load Qt.
int start_window(char* program_name) {
    using Start = int (*)(char*);
    Start start = nullptr;
    try {
        const auto library = platform::executable_path().parent_path() / MLV_WINDOW_MODULE;
        start = reinterpret_cast<Start>(platform::load_module_function(library, "mlv_start_window"));
    } catch (const std::exception& e) {
        std::cerr << "Cannot open the window: " << e.what() << '\n';
        return 1;
    }
    return start(program_name);
}

}  // namespace mlv::program
