#pragma once
// Running as a service of the system's service manager (the Windows Service Control
// Manager); other systems have none here.

#include <functional>
#include <optional>
#include <string>

namespace mlv::platform {

// Hands the process to the service manager as the service `name` and calls `run` on
// the service's thread once the service is reported running. A stop or shutdown
// request is reported pending and calls `stop` (on another thread); the service is
// reported stopped, failed when `run` returns other than 0, once `run` returns.
// Returns `run`'s status. Throws std::runtime_error when the process was not started by
// the service manager.
int run_as_service(const std::string& name, const std::function<int()>& run, const std::function<void()>& stop);

// The process id of the service `name` while the service manager runs it; none when it
// does not run, is not installed, or cannot be asked.
std::optional<unsigned long> service_process_id(const std::string& name);

}  // namespace mlv::platform
