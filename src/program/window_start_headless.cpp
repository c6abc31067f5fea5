/*
 * Opens nothing: prints how to start this build and returns status 2.
 */
#include "program/window_start.h"

#include <iostream>

namespace mlv::program {

int start_window(char*) {
    std::cerr << "This build has no window; start it with --background or --once." << std::endl;
    return 2;
}

}  // namespace mlv::program
