/*
 * Opens the window by calling the shell directly, without loading a library.
 */
#include "program/window_start.h"

#include "shell/launch.h"

namespace mlv::program {

int start_window(char* program_name) { return shell::launch_main_app(program_name); }

}  // namespace mlv::program
