#include "platform/service.h"

#include <stdexcept>

namespace mlv::platform {

int run_as_service(const std::string&, const std::function<int()>&, const std::function<void()>&) {
    throw std::runtime_error("The service start is for Windows only; use --background here.");
}

std::optional<unsigned long> service_process_id(const std::string&) { return std::nullopt; }

}  // namespace mlv::platform
