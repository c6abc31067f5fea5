#pragma once
// The start without --background: the window, or in a build without it a note saying
// how to start this build. The file that implements it is chosen by the build.

namespace mlv::program {

// Runs until the process ends; returns the exit status.
int start_window(char* program_name);

}  // namespace mlv::program
