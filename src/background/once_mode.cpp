#include "background/once_mode.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <variant>

#include "background/headless_sync.h"

namespace mlv::background {

int run_once_mode() {
    auto started = start_headless_sync([](const std::string& message) { std::cout << message << '\n'; });
    if (const auto* refusal = std::get_if<std::string>(&started)) {
        std::cerr << *refusal << std::endl;
        return 1;
    }
    HeadlessSync& sync = *std::get<std::unique_ptr<HeadlessSync>>(started);
    const bool succeeded = sync.engine.run_once();
    // The run is over: the alerts it raised may still take their time to go out.
    sync.alerts->drain(std::chrono::seconds(60));
    std::cout.flush();
    return succeeded ? 0 : 1;
}

}  // namespace mlv::background
