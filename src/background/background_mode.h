#pragma once
// The headless start: continuous sync from the stored files, no window.

namespace mlv::background {

// Runs until the process is asked to end; returns the exit status.
int run_background_mode();

}  // namespace mlv::background
