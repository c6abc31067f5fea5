#pragma once
// marlevo-sync --preview N: what the N-th API configuration (counted from 1) would
// send now, on standard output. Sends nothing and writes no file.

#include <string>

namespace mlv::background {

// Returns the exit status: 0 shown, 1 failed, 2 a number that names no configuration.
int run_preview_mode(const std::string& number);

}  // namespace mlv::background
