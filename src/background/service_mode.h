#pragma once
// The Windows service start (--service): continuous sync under the Service Control
// Manager over the installed configuration folder, with nobody logged on.

namespace mlv::background {

// Runs until the Service Control Manager stops the service; returns the exit status.
// Throws std::runtime_error when the process was not started as a service.
int run_service_mode();

}  // namespace mlv::background
