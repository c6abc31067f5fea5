#pragma once
// The scripted start (--once): one sync run over the stored files, for Task Scheduler,
// cron and scripts.

namespace mlv::background {

// Prints the run's messages; returns 0 when the run went over every configuration
// without an error, 1 when it failed or was skipped for want of connectivity.
int run_once_mode();

}  // namespace mlv::background
