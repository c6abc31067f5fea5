#pragma once
// marlevo-sync --check [N]: whether every API configuration (or the N-th, counted from 1)
// can run, on standard output, one line per check. Sends nothing to an HR service and
// writes no file.

#include <string>

namespace mlv::background {

// `number` empty checks them all. Returns the exit status: 0 every check passed, 1 one
// failed, 2 a number that names no configuration.
int run_check_mode(const std::string& number);

}  // namespace mlv::background
