#pragma once
// The interactive start: the administrator gate, then the window and its event loop.

namespace mlv::shell {

// Runs until the process ends; returns the exit status.
int launch_main_app(char* program_name);

}  // namespace mlv::shell
