#pragma once
// Addresses of the loopback test services, set by scripts/test (scripts/services).
// A test that needs a service fails loudly when its variable is missing.

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace mlv::test {

inline std::string service_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        throw std::runtime_error(std::string("environment variable ") + name +
                                 " is not set: run the tests through scripts/test, or source the env "
                                 "file written by scripts/services start DIR");
    }
    return value;
}

}  // namespace mlv::test
